// A Markdown file rendered to sanitised HTML with the app's Markdown set-up (GitHub-flavoured,
// highlighted, raw HTML parsed, then sanitised). Links never replace the file viewer's page: web
// and mail links open in the system browser, all others do nothing.
import type { MouseEvent } from 'react';
import ReactMarkdown from 'react-markdown';
import styled from 'styled-components';
import { rehypePlugins, remarkPlugins, safeExternalHref } from '../../ui/markdown/pipeline';
import { openExternal } from '../../platform';
import { PreviewPlaceholder } from '../editor/PreviewHost';
import { useFvT } from '../i18n';
import type { PreviewProps } from '../mounts';
import { lineCount } from './logic';
import { LoadingOverlay, StatusLine, ViewSwitch } from './frame';
import { Bar, Body, Frame } from './styles';
import { sizeText, useLoaded } from './loading';

const decoder = new TextDecoder('utf-8');

const Article = styled.article`
  max-width: 880px;
  margin: 0 auto;
  padding: 24px 32px 48px;
  font-size: 14px;
  line-height: 1.65;
  color: ${({ theme }) => theme.text};
  word-wrap: break-word;
  h1,
  h2 {
    padding-bottom: 0.3em;
    border-bottom: 1px solid ${({ theme }) => theme.border};
  }
  a {
    color: ${({ theme }) => theme.primary};
  }
  code {
    font-family: Consolas, 'Courier New', monospace;
    font-size: 0.9em;
    padding: 0.15em 0.35em;
    border-radius: 4px;
    background: ${({ theme }) => theme.surfaceSoft};
  }
  pre {
    padding: 12px 14px;
    overflow: auto;
    border-radius: 6px;
    background: ${({ theme }) => theme.surfaceSoft};
  }
  pre code {
    padding: 0;
    background: none;
  }
  table {
    border-collapse: collapse;
  }
  th,
  td {
    padding: 6px 12px;
    border: 1px solid ${({ theme }) => theme.border};
  }
  blockquote {
    margin: 0;
    padding: 0 1em;
    color: ${({ theme }) => theme.textSecondary};
    border-left: 4px solid ${({ theme }) => theme.border};
  }
  img {
    max-width: 100%;
  }
  .hljs-keyword,
  .hljs-built_in,
  .hljs-literal {
    color: #c678dd;
  }
  .hljs-string {
    color: #50a14f;
  }
  .hljs-number {
    color: #d19a66;
  }
  .hljs-comment {
    color: #a0a1a7;
    font-style: italic;
  }
  .hljs-title,
  .hljs-function {
    color: #4078f2;
  }
`;

function onLinkClick(e: MouseEvent<HTMLElement>) {
  const link = (e.target as HTMLElement).closest('a');
  if (!link) return;
  e.preventDefault();
  const href = safeExternalHref(link.getAttribute('href'));
  if (href) void openExternal(href).catch(() => {});
}

export default function MarkdownPreview({ path, fileName, size, onViewModeChange }: PreviewProps) {
  const t = useFvT();
  const loaded = useLoaded(path, size, (bytes) => decoder.decode(bytes));
  const text = loaded.value;
  if (loaded.error)
    return (
      <PreviewPlaceholder
        title={t('无法预览该文件')}
        message={loaded.error}
        path={path}
        size={loaded.size}
      />
    );
  return (
    <Frame data-testid="markdown-preview">
      <Bar>
        <span className="name" title={path}>
          {fileName}
        </span>
        <span className="spacer" />
        <ViewSwitch onChange={onViewModeChange} />
      </Bar>
      <Body>
        {text !== null && (
          <Article onClick={onLinkClick}>
            <ReactMarkdown remarkPlugins={remarkPlugins} rehypePlugins={rehypePlugins}>
              {text}
            </ReactMarkdown>
          </Article>
        )}
      </Body>
      <StatusLine
        items={[
          'MD',
          sizeText(loaded.size),
          text === null ? t('渲染中…') : `${lineCount(text)} ${t('行')}`,
        ]}
      />
      {text === null && <LoadingOverlay text={t('正在解析文件…')} />}
    </Frame>
  );
}
