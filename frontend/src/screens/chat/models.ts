// The two model lists of the chat header: the gateway's system models (billed in credits) and
// the user's own models, as the model menu and the preferences card read them.
import type { QuotaInfo } from '../../gateway';

export type { QuotaInfo };

export interface ModelPricing {
  inputPriceDisplay?: string;
  outputPriceDisplay?: string;
  cacheReadPriceDisplay?: string;
}

export interface MenuModel {
  id: string;
  modelName: string;
  provider: string;
  /** System models only: free models may be paid with bonus credits. */
  isForFree?: boolean;
  pricing?: ModelPricing;
  enableOffpeak?: boolean;
  maxTokens?: number;
  /** User models: the provider's identifier. */
  modelId?: string;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const positive = (value: unknown) =>
  typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : undefined;

/** One entry of the system list: `modelName` falls back to `name`, missing texts to "". */
export function normaliseSystemModel(raw: unknown): MenuModel | null {
  if (!raw || typeof raw !== 'object') return null;
  const r = raw as Record<string, unknown>;
  if (r.id === undefined || r.id === null) return null;
  const pricing = r.pricing && typeof r.pricing === 'object' ? (r.pricing as ModelPricing) : null;
  return {
    id: String(r.id),
    modelName: text(r.modelName) || text(r.name),
    provider: text(r.provider),
    isForFree: r.isForFree === true,
    pricing: pricing
      ? {
          inputPriceDisplay: text(pricing.inputPriceDisplay),
          outputPriceDisplay: text(pricing.outputPriceDisplay),
          cacheReadPriceDisplay: text(pricing.cacheReadPriceDisplay),
        }
      : undefined,
    enableOffpeak: r.enableOffpeak === true,
    maxTokens: positive(r.maxTokens),
  };
}

export function normaliseUserModel(raw: unknown): MenuModel | null {
  if (!raw || typeof raw !== 'object') return null;
  const r = raw as Record<string, unknown>;
  if (r.id === undefined || r.id === null) return null;
  return {
    id: String(r.id),
    modelName: text(r.modelName),
    provider: text(r.provider),
    modelId: text(r.modelId),
    maxTokens: positive(r.maxTokens),
  };
}

export function normaliseList(data: unknown, one: (raw: unknown) => MenuModel | null): MenuModel[] {
  return Array.isArray(data) ? data.map(one).filter((m): m is MenuModel => m !== null) : [];
}

/** A paid system model the quota does not allow now. */
export function isModelLocked(
  model: MenuModel,
  systemMode: boolean,
  quota: QuotaInfo | null,
): boolean {
  return systemMode && model.isForFree !== true && !!quota && quota.paidModelAvailable === false;
}

/** The session's model in a list, by gateway id or provider identifier. */
export function findModel(models: readonly MenuModel[], id: string | null | undefined) {
  if (!id) return null;
  return models.find((m) => m.id === id || (m.modelId !== undefined && m.modelId === id)) ?? null;
}

export interface ModelMark {
  letter: string;
  color: string;
}

const FAMILIES: ReadonlyArray<readonly [string, ModelMark]> = [
  ['claude', { letter: 'C', color: '#d97757' }],
  ['anthropic', { letter: 'C', color: '#d97757' }],
  ['gpt', { letter: 'G', color: '#10a37f' }],
  ['openai', { letter: 'G', color: '#10a37f' }],
  ['gemini', { letter: 'G', color: '#4285f4' }],
  ['google', { letter: 'G', color: '#4285f4' }],
  ['deepseek', { letter: 'D', color: '#4d6bfe' }],
  ['doubao', { letter: '豆', color: '#3c6cf6' }],
  ['qwen', { letter: 'Q', color: '#615ced' }],
  ['kimi', { letter: 'K', color: '#1f2937' }],
  ['moonshot', { letter: 'K', color: '#1f2937' }],
  ['glm', { letter: 'Z', color: '#3859ff' }],
];

/** A family mark from the model's name, else its provider; null for an unknown family. */
export function modelMark(model: Pick<MenuModel, 'modelName' | 'provider'>): ModelMark | null {
  for (const source of [model.modelName, model.provider]) {
    const lower = source.toLowerCase();
    const hit = FAMILIES.find(([keyword]) => lower.includes(keyword));
    if (hit) return hit[1];
  }
  return null;
}

/** "128K", "8.2K"; null without a size. */
export function contextSizeText(maxTokens: number | undefined): string | null {
  if (!maxTokens) return null;
  const thousands = maxTokens / 1000;
  return `${Number.isInteger(thousands) ? thousands : thousands.toFixed(1)}K`;
}

export const CONTEXT_STAGES = [33, 67, 100] as const;
export const TIERED_CONTEXT_ABOVE = 300_000;

/** The stored stage: none = 33, a value that is no stage = 100. */
export function contextStage(value: unknown): number {
  if (value === undefined || value === null) return 33;
  return (CONTEXT_STAGES as readonly unknown[]).includes(value) ? (value as number) : 100;
}

/** Whether the gateway answered `success: true`. */
export const succeeded = (answer: unknown) =>
  !!answer && typeof answer === 'object' && (answer as { success?: unknown }).success === true;
