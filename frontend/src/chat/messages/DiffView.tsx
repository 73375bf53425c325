// The changes a tool made: structured lines with a number column, or a unified diff text.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import {
  classifyUnifiedLine,
  DIFF_LINE_HEIGHT,
  DIFF_MAX_HEIGHT,
  diffNeedsLimit,
  lineNumberOf,
  lineNumberWidth,
  type DiffData,
  type DiffLine,
} from './format';

function Lines({ lines }: { lines: DiffLine[] }) {
  const width = lineNumberWidth(lines);
  return (
    <>
      {lines.map((line, index) => (
        <Row
          key={index}
          className={line.kind === '+' ? 'added' : line.kind === '-' ? 'removed' : ''}
        >
          <Number style={{ width: `${width}ch` }} aria-hidden>
            {lineNumberOf(line) ?? ''}
          </Number>
          <span>
            {line.kind}
            {line.text}
          </span>
        </Row>
      ))}
    </>
  );
}

export function DiffView({ data }: { data: DiffData }) {
  const { t } = useTranslation();
  const [expanded, setExpanded] = useState(false);
  const files =
    data.diffFiles ?? (data.diffLines ? [{ path: data.path, diffLines: data.diffLines }] : null);
  const unified = files ? [] : (data.diff ?? '').split('\n');
  const lineCount = files
    ? files.reduce((sum, file) => sum + file.diffLines.length + (data.diffFiles ? 1 : 0), 0)
    : unified.length;
  const limited = diffNeedsLimit(lineCount);
  const singlePath = data.diffFiles
    ? data.diffFiles.length === 1
      ? data.diffFiles[0].path
      : ''
    : data.path;
  return (
    <Box className="diff-view">
      <Title>
        <span>
          📝 {t('chat.diff.title')}
          {singlePath ? <Path> {singlePath}</Path> : null}
        </span>
        {limited && (
          <button type="button" onClick={() => setExpanded(!expanded)}>
            {expanded ? t('chat.diff.collapse') : t('chat.diff.expandAll')}
          </button>
        )}
      </Title>
      <Body style={{ maxHeight: limited && !expanded ? DIFF_MAX_HEIGHT : undefined }}>
        {files
          ? files.map((file, index) => (
              <div key={index}>
                {data.diffFiles && data.diffFiles.length > 1 && <FilePath>{file.path}</FilePath>}
                <Lines lines={file.diffLines} />
              </div>
            ))
          : unified.map((line, index) => (
              <Row key={index} className={classifyUnifiedLine(line)}>
                <span>{line}</span>
              </Row>
            ))}
      </Body>
    </Box>
  );
}

const Box = styled.div`
  margin-top: 6px;
  border: 1px solid var(--border-color, #8884);
  border-radius: 6px;
  overflow: hidden;
  font-size: 12px;
`;
const Title = styled.div`
  display: flex;
  justify-content: space-between;
  padding: 4px 8px;
  background: var(--bg-secondary, #8881);
  button {
    border: none;
    background: none;
    color: var(--primary-color, #3b82f6);
    cursor: pointer;
    font-size: 12px;
  }
`;
const Path = styled.span`
  opacity: 0.7;
  font-family: monospace;
`;
const FilePath = styled.div`
  padding: 2px 8px;
  font-weight: 600;
  font-family: monospace;
`;
const Body = styled.div`
  overflow: auto;
  font-family: 'Fira Code', Monaco, Consolas, monospace;
`;
const Row = styled.div`
  display: flex;
  white-space: pre;
  line-height: ${DIFF_LINE_HEIGHT}px;
  min-height: ${DIFF_LINE_HEIGHT}px;
  padding: 0 8px;
  &.added {
    background: var(--success-bg, #22c55e22);
    color: var(--success-color, #16a34a);
  }
  &.removed {
    background: var(--error-bg, #ef444422);
    color: var(--error-color, #dc2626);
  }
  &.header,
  &.meta {
    opacity: 0.7;
  }
`;
const Number = styled.span`
  display: inline-block;
  flex: none;
  margin-right: 8px;
  text-align: right;
  opacity: 0.5;
  user-select: none;
`;
