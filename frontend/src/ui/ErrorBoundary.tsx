// A part of the window that fails to render shows the failure in its own place, and everything
// around it keeps working: a message row, the page of the layout's content area, a preview, and
// the whole window as the last resort. Without a boundary React unmounts the whole tree, so one
// stored message that throws would blank the app on every load.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import { createLogger } from '../logging';

const log = createLogger('ErrorBoundary');

// A component stack of a deeply nested tree runs to thousands of lines; the top says enough.
const STACK_LOGGED = 2000;

interface ErrorBoundaryProps {
  children?: ReactNode;
  /** Names the place in the log. */
  name: string;
  /** Shown instead of the children after a failure; `retry` renders them again. */
  fallback: (error: Error, retry: () => void) => ReactNode;
  /** A new value clears a failure (the route changed, the message has a new text). */
  resetKey?: unknown;
}

interface ErrorBoundaryState {
  error: Error | null;
  resetKey: unknown;
}

const asError = (value: unknown) =>
  value instanceof Error ? value : new Error(typeof value === 'string' ? value : String(value));

export class ErrorBoundary extends Component<ErrorBoundaryProps, ErrorBoundaryState> {
  state: ErrorBoundaryState = { error: null, resetKey: this.props.resetKey };

  static getDerivedStateFromError(error: unknown): Partial<ErrorBoundaryState> {
    return { error: asError(error) };
  }

  static getDerivedStateFromProps(
    props: ErrorBoundaryProps,
    state: ErrorBoundaryState,
  ): Partial<ErrorBoundaryState> | null {
    if (Object.is(props.resetKey, state.resetKey)) return null;
    return { error: null, resetKey: props.resetKey };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    log.error(
      `${this.props.name} 渲染失败:`,
      asError(error).message,
      (info.componentStack ?? '').slice(0, STACK_LOGGED),
    );
  }

  retry = () => this.setState({ error: null });

  render() {
    const { error } = this.state;
    return error ? this.props.fallback(error, this.retry) : this.props.children;
  }
}

export type RenderFailureLevel = 'row' | 'page' | 'panel' | 'app';

export interface RenderFailureProps {
  level: RenderFailureLevel;
  error: Error;
  /** The content's own text, shown as it is (a message's Markdown source). */
  text?: string;
  onRetry?: () => void;
}

/** What a boundary shows: what failed, the error, the content's text, and a way to try again. */
export function RenderFailure({ level, error, text, onRetry }: RenderFailureProps) {
  const { t } = useTranslation();
  const reload = level === 'app' ? () => window.location.reload() : undefined;
  const again = onRetry ?? reload;
  return (
    <Box role="alert" data-testid="render-failure" data-level={level} $level={level}>
      <strong>{t(`errors.render.${level}`)}</strong>
      <small>{error.message}</small>
      {text && <pre>{text}</pre>}
      {again && (
        <button type="button" onClick={again}>
          {t(onRetry ? 'errors.render.retry' : 'errors.render.reload')}
        </button>
      )}
    </Box>
  );
}

// Without a theme (the window's own boundary sits above the theme provider) the colours fall
// back to the page's own.
const Box = styled.div<{ $level: RenderFailureLevel }>`
  display: flex;
  flex-direction: column;
  align-items: flex-start;
  gap: 6px;
  padding: ${({ $level }) => ($level === 'row' ? '8px 12px' : '24px')};
  margin: ${({ $level }) => ($level === 'row' ? '4px 0' : '0')};
  ${({ $level }) =>
    $level === 'page' || $level === 'app'
      ? 'height: 100%; justify-content: center; align-items: center; text-align: center;'
      : ''}
  border-radius: 8px;
  border-left: ${({ $level, theme }) =>
    $level === 'row' ? `3px solid ${theme.error || '#ef4444'}` : 'none'};
  background: ${({ $level, theme }) =>
    $level === 'row' ? theme.surfaceSoft || 'transparent' : theme.background || 'transparent'};
  color: ${({ theme }) => theme.text || 'inherit'};
  font-size: 14px;
  small {
    color: ${({ theme }) => theme.textSecondary || 'inherit'};
    font-size: 12px;
  }
  pre {
    align-self: stretch;
    max-height: 400px;
    overflow: auto;
    margin: 0;
    white-space: pre-wrap;
    overflow-wrap: anywhere;
    font: inherit;
  }
  button {
    border: 1px solid ${({ theme }) => theme.border || '#d1d5db'};
    border-radius: 6px;
    padding: 4px 12px;
    font-size: 13px;
    background: ${({ theme }) => theme.surface || '#fff'};
    color: ${({ theme }) => theme.text || 'inherit'};
  }
`;
