// Likes and dislikes move the score of the user's own models that answered. A flip from one to
// the other takes back the old vote and casts the new one, so it moves the score by two.
import { modelsApi } from '../../gateway';
import { createLogger } from '../../logging';

const log = createLogger('ChatFeedback');

export type FeedbackValue = 'like' | 'dislike' | null;

const VOTE: Record<'like' | 'dislike', number> = { like: 1, dislike: -1 };

export function normaliseFeedback(value: unknown): FeedbackValue {
  return value === 'like' || value === 'dislike' ? value : null;
}

/** Score change for a feedback going from `before` to `after`. */
export function feedbackDelta(before: FeedbackValue, after: FeedbackValue): number {
  return (after ? VOTE[after] : 0) - (before ? VOTE[before] : 0);
}

/** The distinct model names of a message's `modelName` ("a, b"). */
export function answeringModels(modelName: unknown): string[] {
  if (typeof modelName !== 'string') return [];
  return [
    ...new Set(
      modelName
        .split(',')
        .map((n) => n.trim())
        .filter(Boolean),
    ),
  ];
}

export interface ScoreResult {
  /** The model list could not be read. */
  listFailed: boolean;
  /** Names whose score was saved. */
  updated: string[];
}

const succeeded = (answer: unknown) =>
  !!answer && typeof answer === 'object' && (answer as { success?: unknown }).success === true;

/**
 * Moves the score of every user model named in `names` by `delta`, one request after another.
 * The entry goes back whole except its key: a listed entry never writes one.
 */
export async function applyFeedbackScores(names: string[], delta: number): Promise<ScoreResult> {
  const result: ScoreResult = { listFailed: false, updated: [] };
  if (names.length === 0 || delta === 0) return result;
  let models: Record<string, unknown>[];
  try {
    const answer = await modelsApi.list();
    if (!succeeded(answer) || !Array.isArray(answer?.data)) throw new Error('模型列表读取失败');
    models = answer?.data as Record<string, unknown>[];
  } catch (error) {
    log.error('加载模型失败:', error);
    return { ...result, listFailed: true };
  }
  for (const model of models) {
    const name = typeof model.modelName === 'string' ? model.modelName : '';
    if (!names.includes(name) || model.id === undefined) continue;
    const entry = Object.fromEntries(Object.entries(model).filter(([key]) => key !== 'apiKey'));
    const score = typeof model.score === 'number' && Number.isFinite(model.score) ? model.score : 0;
    try {
      const answer = await modelsApi.update(String(model.id), { ...entry, score: score + delta });
      if (succeeded(answer)) result.updated.push(name);
      else log.error('更新模型评分失败:', answer);
    } catch (error) {
      log.error('更新模型评分失败:', error);
    }
  }
  return result;
}

let chain: Promise<unknown> = Promise.resolve();

/** Runs feedback jobs one after another, window-wide, whatever the previous one's outcome. */
function inOrder<T>(job: () => Promise<T>): Promise<T> {
  const run = chain.then(job, job);
  chain = run.catch(() => {});
  return run;
}

export interface FeedbackSession {
  messages: ReadonlyArray<{ id: string; feedback?: unknown; modelName?: string | null }>;
  updateMessageFeedback(messageId: string, feedback: unknown): Promise<void>;
}

export interface FeedbackOutcome extends ScoreResult {
  names: string[];
  delta: number;
}

/**
 * Sets a message's feedback, then moves the scores of the models that answered it. Jobs run in
 * order, and each reads the feedback it changes from when it starts, so two quick clicks count
 * as the flip they are. Rejects when the feedback itself could not be saved.
 */
export function submitFeedback(
  session: FeedbackSession,
  messageId: string,
  value: FeedbackValue,
): Promise<FeedbackOutcome> {
  return inOrder(async () => {
    const message = session.messages.find((m) => m.id === messageId);
    const before = normaliseFeedback(message?.feedback);
    const names = answeringModels(message?.modelName);
    await session.updateMessageFeedback(messageId, value);
    const delta = feedbackDelta(before, value);
    const scores = await applyFeedbackScores(names, delta);
    return { ...scores, names, delta };
  });
}
