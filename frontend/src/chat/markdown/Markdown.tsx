// Markdown of a message: code blocks with a header and copy button, links that open in the system
// browser, images that open the full-window preview. Finished top-level blocks are memoised, so
// while an answer streams only its last block is parsed again.
import { memo, useState, type ComponentProps, type MouseEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import ReactMarkdown, { type Components } from 'react-markdown';
import styled from 'styled-components';
import { openExternal } from '../../platform';
import { copyText } from '../messages/clipboard';
import { CodeFrame, CodeHeader } from './blockStyles';
import { DiagramBlock } from './DiagramBlock';
import {
  rehypePlugins,
  remarkPlugins,
  safeExternalHref,
  splitBlocks,
  splitMermaid,
} from '../../ui/markdown/pipeline';

export interface MarkdownProps {
  text: string;
  onImageClick?: (src: string) => void;
}

function textOf(node: ReactNode): string {
  if (typeof node === 'string' || typeof node === 'number') return String(node);
  if (Array.isArray(node)) return node.map(textOf).join('');
  if (node && typeof node === 'object' && 'props' in node)
    return textOf((node.props as { children?: ReactNode }).children);
  return '';
}

interface HastNode {
  type: string;
  value?: string;
  tagName?: string;
  properties?: { className?: unknown };
  children?: HastNode[];
}

const escapeHtml = (text: string) =>
  text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

/**
 * The highlighted code as markup. A long chat holds thousands of 40-line blocks, and as React
 * elements every coloured token is a component instance kept in memory for good; as markup it is
 * only its DOM node. The tree has been sanitised already: only text and `span`s with the
 * highlighter's classes reach here, and anything else keeps its text alone.
 */
function highlightedHtml(nodes: readonly HastNode[] | undefined): string {
  let html = '';
  for (const node of nodes ?? []) {
    if (node.type === 'text') html += escapeHtml(node.value ?? '');
    else if (node.type === 'element' && node.tagName === 'span') {
      const names = node.properties?.className;
      const list = Array.isArray(names) ? names.join(' ') : typeof names === 'string' ? names : '';
      html += `<span${list ? ` class="${escapeHtml(list)}"` : ''}>${highlightedHtml(node.children)}</span>`;
    } else if (node.type === 'element') html += highlightedHtml(node.children);
  }
  return html;
}

function CodeBlock({
  language,
  text,
  children,
}: {
  language: string;
  /** What the copy button copies. */
  text: string;
  children: ReactNode;
}) {
  const { t } = useTranslation();
  const [copied, setCopied] = useState(false);
  const copy = async () => {
    if (!(await copyText(text.replace(/\n$/, '')))) return;
    setCopied(true);
    setTimeout(() => setCopied(false), 2000);
  };
  return (
    <CodeFrame>
      <CodeHeader>
        <span>{language || 'code'}</span>
        <button type="button" onClick={() => void copy()}>
          {copied ? t('chat.code.copied') : t('chat.code.copy')}
        </button>
      </CodeHeader>
      <pre>{children}</pre>
    </CodeFrame>
  );
}

function openLink(event: MouseEvent<HTMLAnchorElement>, href: string | undefined) {
  // Taken here, before the app's own link guard: the window never navigates.
  event.preventDefault();
  event.stopPropagation();
  const safe = safeExternalHref(href);
  if (safe) void openExternal(safe).catch(() => {});
}

function makeComponents(onImageClick?: (src: string) => void): Components {
  return {
    a: ({ href, children, node, ...rest }: ComponentProps<'a'> & { node?: unknown }) => {
      void node; // the syntax tree node is not an attribute
      const safe = safeExternalHref(href);
      return (
        <a
          {...rest}
          href={safe ?? undefined}
          onClick={(event) => openLink(event, href)}
          rel="noreferrer"
        >
          {children}
        </a>
      );
    },
    img: ({ src, alt, node, ...rest }: ComponentProps<'img'> & { node?: unknown }) => {
      void node;
      return (
        <img
          {...rest}
          src={src}
          alt={alt ?? ''}
          onClick={() => typeof src === 'string' && onImageClick?.(src)}
        />
      );
    },
    pre: ({ children, node }) => {
      const code = Array.isArray(children) ? children[0] : children;
      const className =
        (code && typeof code === 'object' && 'props' in code
          ? (code.props as { className?: string }).className
          : '') ?? '';
      const language = /language-([\w+#-]+)/.exec(className)?.[1] ?? '';
      const codeNode = (node as HastNode | undefined)?.children?.find(
        (child) => child.type === 'element' && child.tagName === 'code',
      );
      return (
        <CodeBlock language={language} text={textOf(children)}>
          {codeNode ? (
            <code
              className={className || undefined}
              dangerouslySetInnerHTML={{ __html: highlightedHtml(codeNode.children) }}
            />
          ) : (
            children
          )}
        </CodeBlock>
      );
    },
  };
}

const Block = memo(function Block({ text, components }: { text: string; components: Components }) {
  return (
    <ReactMarkdown
      remarkPlugins={remarkPlugins}
      rehypePlugins={rehypePlugins}
      components={components}
    >
      {text}
    </ReactMarkdown>
  );
});

const componentCache = new WeakMap<object, Components>();
const plainComponents = makeComponents();

export const Markdown = memo(function Markdown({ text, onImageClick }: MarkdownProps) {
  let components = plainComponents;
  if (onImageClick) {
    components = componentCache.get(onImageClick) ?? makeComponents(onImageClick);
    componentCache.set(onImageClick, components);
  }
  const parts = splitMermaid(text);
  return (
    <Body>
      {parts.map((part, index) =>
        part.kind === 'mermaid' ? (
          <DiagramBlock key={index} source={part.text} />
        ) : (
          splitBlocks(part.text).map((block, blockIndex) => (
            <Block key={`${index}-${blockIndex}`} text={block} components={components} />
          ))
        ),
      )}
    </Body>
  );
});

const Body = styled.div`
  line-height: 1.6;
  overflow-wrap: anywhere;
  p {
    margin: 0.4em 0;
    line-height: 1.6;
  }
  h1 {
    font-size: 1.75em;
  }
  h2 {
    font-size: 1.5em;
  }
  h3 {
    font-size: 1.25em;
  }
  h4 {
    font-size: 1.1em;
  }
  ul,
  ol {
    padding-left: 24px;
  }
  blockquote {
    margin: 0.5em 0;
    padding: 0 12px;
    border-left: 4px solid var(--border-color, #8884);
    color: var(--text-secondary, inherit);
  }
  table {
    width: 100%;
    border-collapse: collapse;
    margin: 0.5em 0;
  }
  th,
  td {
    border: 1px solid var(--border-color, #8884);
    padding: 4px 8px;
    text-align: left;
  }
  img {
    max-width: 100%;
    cursor: zoom-in;
  }
  a {
    color: var(--primary-color, #3b82f6);
    cursor: pointer;
  }
  :not(pre) > code {
    padding: 1px 5px;
    border-radius: 4px;
    background: var(--code-inline-bg, #8882);
    font-family: 'Fira Code', Monaco, Consolas, monospace;
    font-size: 0.9em;
  }
`;
