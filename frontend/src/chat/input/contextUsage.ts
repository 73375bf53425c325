// The context ring's figures: the session's last context report, scaled to the context stage the
// user chose for a model with a large window.
import type { ContextRequest, ModelPrefs } from '../model/types';

export const BREAKDOWN_COLOURS = ['#7C6CF0', '#34C759', '#FFC107', '#B57BEE', '#FF7BA9'];

/** The placeholder's parts, in order, when no report exists. */
export const PLACEHOLDER_KEYS = ['systemPrompt', 'tools', 'messages', 'mcp', 'skills'] as const;

/** Models above this window size offer the 1/3, 2/3, 3/3 stages. */
export const TIERED_MODEL_TOKENS = 300000;
export const CONTEXT_STAGES = [33, 67, 100] as const;

export interface BreakdownPart {
  key: string;
  label: string;
  tokens: number;
  percent: number;
}

export interface ContextFigures {
  hasReport: boolean;
  total: number;
  used: number;
  percent: number;
  breakdown: BreakdownPart[];
}

/** The session's model as far as the context needs it. */
export interface TierModel {
  id: string;
  maxTokens?: number | null;
}

const num = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);
const round1 = (value: number) => Math.round(value * 10) / 10;

/** The stage of a model for the session: none stored → 33; anything but a stage → 100. */
export function contextStage(prefs: ModelPrefs | undefined): number {
  const value = prefs?.contextPercent;
  if (value === undefined || value === null) return 33;
  return (CONTEXT_STAGES as readonly number[]).includes(value) ? value : 100;
}

export const hasTiers = (model: TierModel | null | undefined) =>
  !!model && num(model.maxTokens) > TIERED_MODEL_TOKENS;

/**
 * The figures to show. `placeholderLabel` names a placeholder part. For a tiered model the total
 * is the chosen stage of its window; when that differs from the report's total, the percentages
 * are worked out again against it.
 */
export function contextFigures(
  report: ContextRequest | null,
  model: TierModel | null | undefined,
  stage: number,
  placeholderLabel: (key: string) => string,
): ContextFigures {
  const usage = report?.usage;
  if (!usage) {
    return {
      hasReport: false,
      total: 0,
      used: 0,
      percent: 0,
      breakdown: PLACEHOLDER_KEYS.map((key) => ({
        key,
        label: placeholderLabel(key),
        tokens: 0,
        percent: 0,
      })),
    };
  }
  const parts = Array.isArray(usage.breakdown) ? (usage.breakdown as unknown[]) : [];
  const figures: ContextFigures = {
    hasReport: true,
    total: num(usage.total),
    used: num(usage.used),
    percent: num(usage.percent),
    breakdown: parts
      .filter((p): p is Record<string, unknown> => !!p && typeof p === 'object')
      .map((p) => ({
        key: String(p.key ?? ''),
        label: typeof p.label === 'string' ? p.label : String(p.key ?? ''),
        tokens: num(p.tokens),
        percent: num(p.percent),
      })),
  };
  if (!model || !hasTiers(model)) return figures;
  const total = Math.floor((num(model.maxTokens) * stage) / 100);
  if (total <= 0 || total === figures.total) return figures;
  return {
    ...figures,
    total,
    percent: round1((figures.used / total) * 100),
    breakdown: figures.breakdown.map((p) => ({ ...p, percent: round1((p.tokens / total) * 100) })),
  };
}

/** Integers below 1000, else thousands with one decimal and "K". */
export function formatTokens(value: number): string {
  if (value < 1000) return String(Math.round(value));
  return `${(value / 1000).toFixed(1)}K`;
}

export const formatPercent = (value: number) => value.toFixed(1);
