// The tool calls of an assistant message: a module that folds them away, and per group the
// reasoning box, the group's text, and a card of its executions with their diffs.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import styled, { keyframes } from 'styled-components';
import type { ChatMessage, ToolCallGroup, ToolExecution } from '../model/types';
import { Markdown } from '../markdown/Markdown';
import { AttachmentList } from './Attachments';
import { DiffView } from './DiffView';
import type { ExpansionState } from './expansion';
import {
  diffData,
  executionDuration,
  formatInput,
  formatOutput,
  inputSummary,
  toolLabel,
} from './format';

export const moduleKey = (messageId: string) => `module-${messageId}`;
export const cardKey = (messageId: string, groupIndex: number) => `${messageId}-item-${groupIndex}`;

export function isModuleExpanded(
  message: ChatMessage,
  generating: boolean,
  expansion: Pick<ExpansionState, 'expandedModules' | 'collapsedModules'>,
): boolean {
  const key = moduleKey(message.id);
  if (expansion.expandedModules.has(key)) return true;
  const keepOpen = generating || !message.content;
  return keepOpen && !expansion.collapsedModules.has(key);
}

/** What flipping the module changes in the page's sets. */
export function toggleModule(message: ChatMessage, generating: boolean, expansion: ExpansionState) {
  const key = moduleKey(message.id);
  const open = isModuleExpanded(message, generating, expansion);
  expansion.toggle('expandedModules', key, !open);
  if (generating || !message.content) expansion.toggle('collapsedModules', key, open);
}

const executionCount = (groups: ToolCallGroup[]) =>
  groups.reduce((sum, group) => sum + (group.toolCalls?.length ?? 0), 0);

function StatusMark({ status, pulse }: { status: string; pulse: boolean }) {
  const mark = status === 'success' ? '✓' : status === 'error' ? '✗' : '○';
  return (
    <Mark
      className={`status-${status === 'success' || status === 'error' ? status : 'pending'}`}
      $pulse={pulse && mark === '○'}
    >
      {mark}
    </Mark>
  );
}

function useLabel() {
  const { t, i18n } = useTranslation();
  return (execution: ToolExecution) =>
    toolLabel(execution.toolName, execution.actionName, t, (key) => i18n.exists(key));
}

function ExecutionRow({
  execution,
  open,
  onToggle,
  pulse,
}: {
  execution: ToolExecution;
  open: boolean;
  onToggle: () => void;
  pulse: boolean;
}) {
  const { t } = useTranslation();
  const label = useLabel();
  const output =
    execution.output !== undefined && execution.output !== null
      ? formatOutput(execution.output)
      : '';
  const diff = diffData(execution);
  return (
    <div className="tool-execution">
      <ExecHeader onClick={onToggle}>
        <StatusMark status={execution.status} pulse={pulse} />
        <strong>{label(execution)}</strong>
        <Summary>{inputSummary(execution.input)}</Summary>
        <span>{executionDuration(execution.startedAt, execution.finishedAt)}</span>
        <span>{open ? '▾' : '▸'}</span>
      </ExecHeader>
      {open && (
        <ExecBody>
          <div>{t('chat.parameters')}</div>
          <pre>{formatInput(execution.input)}</pre>
          {output && (
            <>
              <div>{t('chat.result')}</div>
              <pre>{output}</pre>
            </>
          )}
          {diff && <DiffView data={diff} />}
        </ExecBody>
      )}
    </div>
  );
}

function ToolCard({
  messageId,
  index,
  executions,
  expansion,
  pulse,
}: {
  messageId: string;
  index: number;
  executions: ToolExecution[];
  expansion: ExpansionState;
  pulse: boolean;
}) {
  const { t } = useTranslation();
  const label = useLabel();
  const key = cardKey(messageId, index);
  const open = expansion.expandedCards.has(key);
  const pending = [...executions].reverse().find((e) => e.status === 'pending');
  const focus = pending ?? executions[executions.length - 1];
  if (!open) {
    const diff = diffData(focus);
    return (
      <Card className={`tool-card${diff ? ' wide' : ''}`}>
        <CardHeader onClick={() => expansion.toggle('expandedCards', key, true)}>
          <StatusMark status={focus.status} pulse={pulse} />
          <strong>{label(focus)}</strong>
          {executions.length > 1 && <Count>+{executions.length - 1}</Count>}
          <Summary>{inputSummary(focus.input)}</Summary>
          <span>{executionDuration(focus.startedAt, focus.finishedAt)}</span>
        </CardHeader>
        {diff && <DiffView data={diff} />}
      </Card>
    );
  }
  return (
    <Card className="tool-card expanded">
      <CardHeader onClick={() => expansion.toggle('expandedCards', key, false)}>
        🛠️ {t('chat.toolCall')} ({executions.length})
      </CardHeader>
      {executions.map((execution, i) => {
        const execKey = `${key}-${execution.id || i}`;
        const execOpen = expansion.expandedExecutions.has(execKey);
        return (
          <ExecutionRow
            key={execKey}
            execution={execution}
            open={execOpen}
            pulse={pulse}
            onToggle={() => expansion.toggle('expandedExecutions', execKey, !execOpen)}
          />
        );
      })}
      <Collapse type="button" onClick={() => expansion.toggle('expandedCards', key, false)}>
        {t('toolCalls.collapse')}
      </Collapse>
    </Card>
  );
}

const REASONING_HIDE_MS = 1000;

function ReasoningBox({
  text,
  streaming,
  done,
}: {
  text: string;
  streaming: boolean;
  done: boolean;
}) {
  const [visible, setVisible] = useState(streaming);
  const box = useRef<HTMLDivElement>(null);
  const follow = useRef(true);
  const lastLength = useRef(text.length);
  useEffect(() => {
    if (text.length > lastLength.current && streaming && !done) setVisible(true);
    lastLength.current = text.length;
  }, [text, streaming, done]);
  useEffect(() => {
    if (!visible || (streaming && !done)) return;
    const timer = setTimeout(() => setVisible(false), REASONING_HIDE_MS);
    return () => clearTimeout(timer);
  }, [visible, streaming, done]);
  useLayoutEffect(() => {
    const element = box.current;
    if (element && streaming && follow.current) element.scrollTop = element.scrollHeight;
  }, [text, streaming]);
  if (!visible) return null;
  return (
    <Reasoning
      ref={box}
      className="reasoning-box"
      onScroll={(event) => {
        const element = event.currentTarget;
        follow.current = element.scrollHeight - element.scrollTop - element.clientHeight <= 24;
      }}
    >
      🤔 {text}
    </Reasoning>
  );
}

export interface ToolModuleProps {
  message: ChatMessage;
  /** This message is the one being generated. */
  generating: boolean;
  /** The session generates and this is the last message that is not a mid-turn insertion. */
  live: boolean;
  reasoningDone: readonly unknown[];
  expansion: ExpansionState;
  onImageClick?: (src: string) => void;
  onOpenAttachment?: (url: string, name: string) => void;
}

export function ToolModule({
  message,
  generating,
  live,
  reasoningDone,
  expansion,
  onImageClick,
  onOpenAttachment,
}: ToolModuleProps) {
  const { t } = useTranslation();
  const groups = message.toolCalls ?? [];
  const open = isModuleExpanded(message, generating, expansion);
  const inserts = (group: ToolCallGroup) =>
    group.userInsert ? (
      <Insert key={group.id} className="insertion">
        <AttachmentList
          attachments={group.userInsert.attachments}
          onImageClick={onImageClick}
          onOpen={onOpenAttachment}
        />
        <Markdown text={group.userInsert.content} onImageClick={onImageClick} />
        <Badge>{t('chat.midTurnInserted')}</Badge>
      </Insert>
    ) : null;
  return (
    <Module className="tool-module">
      <ModuleHeader type="button" onClick={() => toggleModule(message, generating, expansion)}>
        🔧 {executionCount(groups)} {t('chat.toolCallCount')} <span>{open ? '▾' : '▸'}</span>
      </ModuleHeader>
      {open ? (
        <>
          {groups.map((group, index) => {
            if (group.userInsert) return inserts(group);
            const last = index === groups.length - 1;
            const streaming = live && generating && last && !group.toolCalls?.length;
            const done = reasoningDone.includes(index) || reasoningDone.includes(group.id);
            return (
              <div key={group.id || index} className="tool-group">
                {group.reasoningContent && (
                  <ReasoningBox text={group.reasoningContent} streaming={streaming} done={done} />
                )}
                {group.content && (
                  <Secondary>
                    <Markdown text={group.content} onImageClick={onImageClick} />
                  </Secondary>
                )}
                {group.toolCalls && group.toolCalls.length > 0 && (
                  <ToolCard
                    messageId={message.id}
                    index={index}
                    executions={group.toolCalls}
                    expansion={expansion}
                    pulse={live}
                  />
                )}
              </div>
            );
          })}
          <Collapse type="button" onClick={() => toggleModule(message, generating, expansion)}>
            {t('toolCalls.collapse')}
          </Collapse>
          {message.content && <Divider />}
        </>
      ) : (
        groups.map(inserts)
      )}
    </Module>
  );
}

const pulseAnimation = keyframes`
  0%, 100% { opacity: 1; }
  50% { opacity: 0.3; }
`;
const Module = styled.div`
  margin-bottom: 6px;
`;
const ModuleHeader = styled.button`
  border: none;
  background: var(--bg-secondary, #8881);
  border-radius: 6px;
  padding: 4px 10px;
  cursor: pointer;
  color: inherit;
  font-size: 0.9em;
`;
const Mark = styled.span<{ $pulse: boolean }>`
  display: inline-block;
  width: 1.2em;
  &.status-success {
    color: var(--success-color, #16a34a);
  }
  &.status-error {
    color: var(--error-color, #dc2626);
  }
  animation: ${({ $pulse }) => ($pulse ? pulseAnimation : 'none')} 1.2s ease-in-out infinite;
`;
const Card = styled.div`
  margin: 6px 0;
  padding: 6px 10px;
  border: 1px solid var(--border-color, #8884);
  border-radius: 8px;
  max-width: 520px;
  font-size: 0.9em;
  &.wide,
  &.expanded {
    max-width: none;
  }
`;
const CardHeader = styled.div`
  display: flex;
  gap: 8px;
  align-items: center;
  cursor: pointer;
  min-width: 0;
`;
const ExecHeader = styled(CardHeader)`
  padding: 3px 0;
`;
const Summary = styled.span`
  flex: 1;
  min-width: 0;
  overflow: hidden;
  text-overflow: ellipsis;
  white-space: nowrap;
  opacity: 0.7;
`;
const Count = styled.span`
  opacity: 0.7;
`;
const ExecBody = styled.div`
  padding: 4px 0 6px 20px;
  pre {
    margin: 2px 0 6px;
    padding: 6px 8px;
    background: var(--bg-secondary, #8881);
    border-radius: 4px;
    white-space: pre-wrap;
    word-break: break-all;
    max-height: 300px;
    overflow: auto;
    font-size: 12px;
  }
`;
const Collapse = styled.button`
  border: none;
  background: none;
  color: var(--primary-color, #3b82f6);
  cursor: pointer;
  font-size: 12px;
  padding: 2px 0;
`;
const Reasoning = styled.div`
  max-height: 240px;
  overflow-y: auto;
  margin: 6px 0;
  padding: 6px 10px;
  border-left: 3px solid var(--border-color, #8884);
  white-space: pre-wrap;
  opacity: 0.75;
  font-size: 0.9em;
`;
const Secondary = styled.div`
  color: var(--text-secondary, #888);
`;
const Insert = styled.div`
  margin: 6px 0 6px auto;
  max-width: 85%;
  width: fit-content;
  padding: 8px 12px;
  border-radius: 16px 16px 4px 16px;
  background: var(--user-bubble-bg, #3b82f6);
  color: var(--user-bubble-color, #fff);
`;
export const Badge = styled.div`
  margin-top: 4px;
  font-size: 11px;
  opacity: 0.8;
`;
const Divider = styled.hr`
  border: none;
  border-top: 1px dashed var(--border-color, #8884);
  margin: 8px 0;
`;
