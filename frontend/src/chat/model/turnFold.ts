// The folding of one turn: each streamed event and the turn's state so far give the next state
// and what the turn's message (and the session around it) takes from the event. Pure: nothing
// here reads the clock, the language or the session; the caller passes what an event needs.
// Both channels fold through here: this client's own stream and the gateway's WebSocket mirror.
import { quotaSnapshot } from './helpers';
import type {
  ChatMessage,
  ContextRequest,
  QuotaSnapshot,
  StreamEvent,
  ToolCallGroup,
  ToolExecution,
} from './types';

// A turn's groups are folded into fresh arrays and fresh group objects, never changed in place:
// views compare by identity, and both channels must be able to write their whole value.

export interface TurnFold {
  readonly text: string;
  readonly groups: ToolCallGroup[];
  /**
   * The first characters of `text` as a flat string, or null when unknown: a long text built
   * piece by piece is costly to read from its start.
   */
  readonly head: string | null;
}

const HEAD_LENGTH = 64;

export function emptyFold(): TurnFold {
  return { text: '', groups: [], head: '' };
}

/** A fold that goes on from what a message already shows. */
export function foldFrom(message: ChatMessage | undefined, ignoredText?: string): TurnFold {
  const content = typeof message?.content === 'string' ? message.content : '';
  return {
    text: content === ignoredText ? '' : content,
    groups: Array.isArray(message?.toolCalls) ? message.toolCalls : [],
    head: null,
  };
}

export function foldText(fold: TurnFold, data: string): TurnFold {
  const head =
    fold.head !== null && fold.head.length < HEAD_LENGTH
      ? fold.head + data.slice(0, HEAD_LENGTH)
      : fold.head;
  return { ...fold, text: fold.text + data, head };
}

function groupIndex(fold: TurnFold, id: unknown): number {
  for (let i = 0; i < fold.groups.length; i++) if (fold.groups[i].id === id) return i;
  return -1;
}

function withGroup(fold: TurnFold, index: number, group: ToolCallGroup): TurnFold {
  const groups = fold.groups.slice();
  groups[index] = group;
  return { ...fold, groups };
}

function foldGroupStart(fold: TurnFold, call: unknown): TurnFold {
  if (!call || typeof call !== 'object') return fold;
  const group = call as ToolCallGroup;
  if (groupIndex(fold, group.id) >= 0) return fold;
  return {
    ...fold,
    groups: [...fold.groups, { ...group, toolCalls: [...(group.toolCalls ?? [])] }],
  };
}

function foldGroupChunk(
  fold: TurnFold,
  id: unknown,
  key: 'content' | 'reasoningContent',
  chunk: unknown,
): TurnFold {
  const index = groupIndex(fold, id);
  if (index < 0 || typeof chunk !== 'string') return fold;
  const group = fold.groups[index];
  return withGroup(fold, index, { ...group, [key]: (group[key] ?? '') + chunk });
}

function foldExecution(fold: TurnFold, groupId: unknown, execution: ToolExecution): TurnFold {
  const index = groupIndex(fold, groupId);
  if (index < 0) return fold;
  const group = fold.groups[index];
  const calls = group.toolCalls ?? [];
  if (calls.some((c) => c.id === execution.id)) return fold;
  return withGroup(fold, index, { ...group, toolCalls: [...calls, execution] });
}

function foldResult(fold: TurnFold, event: StreamEvent, now: number): TurnFold {
  const index = groupIndex(fold, event.toolCallId);
  if (index < 0) return fold;
  const group = fold.groups[index];
  const calls = group.toolCalls ?? [];
  const at = calls.findIndex((c) => c.id === event.id);
  if (at < 0) return fold;
  const next = calls.slice();
  next[at] = {
    ...calls[at],
    status: String(event.status ?? calls[at].status),
    output: event.output,
    finishedAt: now,
  };
  return withGroup(fold, index, { ...group, toolCalls: next });
}

function hasInsertEntry(fold: TurnFold, messageId: string): boolean {
  return groupIndex(fold, `insert-${messageId}`) >= 0;
}

function foldInsertEntry(fold: TurnFold, message: ChatMessage): TurnFold {
  if (hasInsertEntry(fold, message.id)) return fold;
  const entry: ToolCallGroup = {
    id: `insert-${message.id}`,
    userInsert: {
      id: message.id,
      content: message.content ?? '',
      attachments: Array.isArray(message.attachments) ? [...message.attachments] : [],
    },
  };
  return { ...fold, groups: [...fold.groups, entry] };
}

/** What an event needs to know beyond the fold. */
export interface FoldContext {
  channel: 'stream' | 'mirror';
  sessionId: string;
  /** The text the turn's message shows now (read only by the events that need it). */
  content: () => string | undefined;
  /** Whether the session's list holds a message of this id. */
  listed: (id: string) => boolean;
  /** ms since 1970: the arrival time of the event. */
  now: number;
  /** The placeholder text of a message being generated. */
  typing: string;
  /** The text of a message while the context is compressed. */
  compressing: string;
}

/** The next state of the turn and what the event changes beside it. */
export interface FoldStep {
  fold: TurnFold;
  /** Fields written into the turn's message. */
  write?: Partial<ChatMessage>;
  /** A message the list takes on its own (an insert before the turn has groups). */
  append?: ChatMessage;
  /** A listed message that is now an entry of the turn's groups. */
  remove?: string;
  /** Set by a completion: the quota it reports, or null. */
  quota?: QuotaSnapshot | null;
  contextRequest?: ContextRequest;
  reasoningDone?: { messageId: unknown; turnIndex: unknown };
  /** The session tells its followers even when nothing is written (an insert seen). */
  notify?: boolean;
}

/** Events that write fields of the turn's assistant message. */
export const FIELD_WRITES = [
  'tool_call_start',
  'tool_call_start_chunk',
  'tool_call_start_reasoning_chunk',
  'tool_call_execute',
  'tool_call_result',
  'content',
  'message_usage',
  'context_compressing',
];

/** Adds the event's model name to the fields, when it has one. */
function withModel(fields: Partial<ChatMessage>, event: StreamEvent): Partial<ChatMessage> {
  if (typeof event.modelName === 'string') fields.modelName = event.modelName;
  return fields;
}

/** One event of the turn. Events the fold does not know leave everything as it is. */
export function foldEvent(fold: TurnFold, event: StreamEvent, context: FoldContext): FoldStep {
  switch (event.type) {
    case 'user_insert_message':
      return foldInsert(fold, event.message as ChatMessage | undefined, context);
    case 'tool_call_start': {
      const next = foldGroupStart(fold, event.toolCall);
      return { fold: next, write: { toolCalls: next.groups, content: '' } };
    }
    case 'tool_call_start_chunk':
    case 'tool_call_start_reasoning_chunk': {
      const key = event.type === 'tool_call_start_chunk' ? 'content' : 'reasoningContent';
      const next = foldGroupChunk(fold, event.id, key, event.chunk);
      const write = { toolCalls: next.groups, content: '' };
      // Only the stream takes the model's name from a group's chunks.
      return { fold: next, write: context.channel === 'stream' ? withModel(write, event) : write };
    }
    case 'tool_call_execute': {
      const next = foldExecution(fold, event.toolCallId, {
        id: String(event.id),
        toolName: event.toolName as string | undefined,
        actionName: event.actionName as string | undefined,
        status: 'pending',
        input: event.input,
        startedAt: typeof event.startedAt === 'number' ? event.startedAt : context.now,
      });
      return { fold: next, write: withModel({ toolCalls: next.groups, content: '' }, event) };
    }
    case 'tool_call_result': {
      const next = foldResult(fold, event, context.now);
      return { fold: next, write: withModel({ toolCalls: next.groups, content: '' }, event) };
    }
    case 'content': {
      const next = typeof event.data === 'string' ? foldText(fold, event.data) : fold;
      return { fold: next, write: withModel({ content: next.text }, event) };
    }
    case 'complete': {
      const failed = context.channel === 'stream' && event.status === 'error';
      const write = withModel({ status: failed ? 'error' : 'completed' }, event);
      if (context.content() === context.compressing) write.content = '';
      return { fold, write, quota: quotaSnapshot(event.quota) };
    }
    case 'message_usage':
      return { fold, write: { usage: (event.usage ?? null) as ChatMessage['usage'] } };
    case 'context_request': {
      const usage = event.usage && typeof event.usage === 'object' ? event.usage : null;
      return {
        fold,
        contextRequest: {
          model: typeof event.model === 'string' ? event.model : undefined,
          messageCount: typeof event.messageCount === 'number' ? event.messageCount : 0,
          chars: typeof event.chars === 'number' ? event.chars : 0,
          usage: usage as ContextRequest['usage'],
        },
      };
    }
    case 'reasoning_done':
      return { fold, reasoningDone: { messageId: event.messageId, turnIndex: event.turnIndex } };
    case 'context_compressing':
      return { fold, write: { content: context.compressing } };
    case 'context_compress_done':
      if (context.channel === 'mirror' || context.content() === context.compressing)
        return { fold, write: { content: context.typing } };
      return { fold };
    default:
      return { fold };
  }
}

/**
 * A message inserted into the running turn: once the turn has groups it becomes their entry
 * (and leaves the list, when it stood there); before, it stands in the list on its own.
 */
function foldInsert(
  fold: TurnFold,
  message: ChatMessage | undefined,
  context: FoldContext,
): FoldStep {
  if (!message || typeof message.id !== 'string') return { fold };
  const hasGroups = fold.groups.length > 0;
  if (!context.listed(message.id)) {
    if (!hasGroups) {
      return {
        fold,
        append: { ...message, sessionId: context.sessionId, midTurn: true },
        notify: true,
      };
    }
    const next = foldInsertEntry(fold, message);
    return { fold: next, write: { toolCalls: next.groups }, notify: true };
  }
  if (hasGroups && !hasInsertEntry(fold, message.id)) {
    const next = foldInsertEntry(fold, message);
    return { fold: next, remove: message.id, write: { toolCalls: next.groups }, notify: true };
  }
  return { fold, notify: true };
}
