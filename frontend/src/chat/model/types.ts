// The records of the chat model: what the gateway sends for agents, sessions and messages, and
// what the model builds from a turn's events. Views read these through `Session` and `Agent`.

export type MessageRole = 'user' | 'assistant' | (string & {});
export type AttachmentKind = 'image' | 'video' | 'audio' | 'file';

/** An attachment of a user message as shown: a data URL or a gateway URL. */
export interface MessageAttachment {
  name: string;
  type: AttachmentKind;
  url: string;
}

/** One tool execution inside a tool-call group. */
export interface ToolExecution {
  id: string;
  toolName?: string;
  actionName?: string;
  /** "pending" until a result arrives, then the result's status. */
  status: string;
  input?: unknown;
  /** ms since 1970: the event's value or the arrival time. */
  startedAt: number;
  output?: unknown;
  /** ms since 1970, arrival time of the result. */
  finishedAt?: number;
  [field: string]: unknown;
}

/** Where a user message was inserted into a running turn. */
export interface UserInsert {
  id: string;
  content: string;
  attachments: unknown[];
}

/**
 * A tool-call group of an assistant message: what the model streamed while preparing its calls
 * and the executions; or, with `userInsert`, the mark of a message inserted mid-turn.
 */
export interface ToolCallGroup {
  id: string;
  content?: string;
  reasoningContent?: string;
  toolCalls?: ToolExecution[];
  userInsert?: UserInsert;
  [field: string]: unknown;
}

export interface MessageUsage {
  promptTokens?: number;
  completionTokens?: number;
  totalTokens?: number;
  durationMs?: number;
  chargedCredits?: number;
  [field: string]: unknown;
}

export type MessageStatus = 'streaming' | 'completed' | 'error' | (string & {});

export interface ChatMessage {
  /** Local user messages: "user-<uuid>"; a local assistant placeholder: "assistant-<uuid>". */
  id: string;
  sessionId?: string;
  role: MessageRole;
  content: string;
  /** Records for a sent message; a mid-turn insertion carries its data URL strings. */
  attachments?: MessageAttachment[] | string[];
  /** ISO text or ms since 1970 (both occur). */
  createdAt?: string | number;
  toolCalls?: ToolCallGroup[];
  status?: MessageStatus;
  /** Model(s) that answered, comma-separated. */
  modelName?: string | null;
  usage?: MessageUsage | null;
  feedback?: unknown;
  midTurn?: boolean;
  [field: string]: unknown;
}

/** An attachment item of the input box (a file with, once read, its data URL). */
export interface InputAttachment {
  name?: string;
  file?: Blob & { name?: string };
  dataUrl?: string;
  [field: string]: unknown;
}

export type SendAttachment = InputAttachment | Blob;

export interface QueueItem {
  /** "queue-" + ms + "-" + 9 random base-36 characters. */
  id: string;
  content: string;
  attachments: InputAttachment[];
  editing: boolean;
  priority: boolean;
  /** The scheduled task this text runs: completed once the item has been sent. */
  taskId?: string;
}

/** The quota of a completed turn, kept only when every field has its type. */
export interface QuotaSnapshot {
  totalRemainingCredits: number;
  totalRemainingCreditsDisplay: string;
  freeTierRemainingCredits: number;
  paidTierRemainingCredits: number;
  periodMonth?: string;
}

export type PlanStepStatus = 'pending' | 'in_progress' | 'completed';

export interface PlanStep {
  step: string;
  status: PlanStepStatus | (string & {});
}

export interface ContextUsage {
  total?: number;
  used?: number;
  percent?: number;
  breakdown?: unknown;
  [field: string]: unknown;
}

/** The session's last context report. */
export interface ContextRequest {
  model?: string;
  messageCount: number;
  chars: number;
  usage: ContextUsage | null;
}

export type ChatMode = 'work' | 'chat' | (string & {});
export type PermissionMode = 'request_approval' | 'auto_execute' | (string & {});

/** A session as the gateway lists it; only these fields are read. */
export interface SessionRecord {
  id: string;
  agentId?: string;
  title?: string;
  selectModelId?: string | null;
  useSystemMode?: boolean;
  memoryEnabled?: boolean;
  chatMode?: ChatMode;
  permissionMode?: PermissionMode;
  appNotifyEnabled?: boolean;
  thinkingEnabled?: boolean;
  contextPercent?: number;
  modelPrefs?: Record<string, ModelPrefs>;
  memory?: string | null;
  messageQueueAutoExecute?: boolean;
  messageQueue?: QueueItem[];
  lastMessageSummary?: string | null;
  branchFromSessionId?: string | null;
  parentSessionId?: string | null;
  branchMessageId?: string | null;
  createdAt?: string;
  updatedAt?: string;
  unreadCount?: number;
  totalChargedCredits?: number;
  totalPromptTokens?: number;
  totalCompletionTokens?: number;
  totalTotalTokens?: number;
  isGenerating?: boolean;
  currentMessageId?: string | null;
  plan?: PlanStep[] | null;
  planStatus?: string;
}

/** Per-model preferences of a session. */
export interface ModelPrefs {
  thinkingEnabled?: boolean;
  contextPercent?: number;
  [field: string]: unknown;
}

export interface AgentRecord {
  id: string;
  name: string;
  description?: string;
  avatar?: string | null;
  systemPrompt?: string;
  createdAt?: string;
  updatedAt?: string;
  isCurrent?: boolean;
}

export interface AgentFields {
  name: string;
  description: string;
  systemPrompt: string;
  avatar: string | null;
}

/** One event of a turn, from the stream or the WebSocket mirror. */
export interface StreamEvent {
  type: string;
  [field: string]: unknown;
}

/** Payload of a "session_stream" WebSocket message. */
export interface SessionStreamPayload {
  sessionId: string;
  agentId?: string;
  assistantMessageId?: string;
  event?: StreamEvent;
  type?: string;
  eventType?: string;
}

/** The text and data of the approval request being asked. */
export interface ApprovalRequest {
  command: string;
  errorMessage: string;
}

/**
 * What a session tells those following it. "update": it changed (`messageWrite`: only a write
 * into a message of the turn). "complete": a turn of this client ended, or the mirror saw the
 * end of one it followed; `quota` is what its completion reported.
 */
export type SessionNotice =
  | { type: 'update'; messageWrite: boolean }
  | { type: 'complete'; failed: boolean; quota: QuotaSnapshot | null };
export type SessionListener = (notice: SessionNotice) => void;
