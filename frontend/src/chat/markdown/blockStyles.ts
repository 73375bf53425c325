// The dark frame and header bar shared by code blocks and diagram blocks.
import styled from 'styled-components';

// The corners are rounded by the frame's own background and the header's, not by clipping: a
// clipping box gets a render layer of its own in WebKit, and a long chat has hundreds of blocks.
export const CodeFrame = styled.div`
  margin: 0.6em 0;
  border-radius: 8px;
  background: #1e1e2e;
  color: #cdd6f4;
  pre {
    margin: 0;
    padding: 10px 12px;
    border-radius: 0 0 8px 8px;
    overflow-x: auto;
    font-family: 'Fira Code', Monaco, Consolas, monospace;
    font-size: 0.88em;
    line-height: 1.5;
  }
  .hljs-keyword,
  .hljs-selector-tag,
  .hljs-built_in {
    color: #cba6f7;
  }
  .hljs-string,
  .hljs-attr {
    color: #a6e3a1;
  }
  .hljs-number,
  .hljs-literal {
    color: #fab387;
  }
  .hljs-comment {
    color: #7f849c;
    font-style: italic;
  }
  .hljs-title,
  .hljs-function {
    color: #89b4fa;
  }
  .hljs-type,
  .hljs-class {
    color: #f9e2af;
  }
  .hljs-variable,
  .hljs-params {
    color: #f38ba8;
  }
`;

export const CodeHeader = styled.div`
  display: flex;
  justify-content: space-between;
  align-items: center;
  padding: 4px 12px;
  border-radius: 8px 8px 0 0;
  font-size: 12px;
  background: #11111b;
  color: #a6adc8;
  button {
    border: none;
    background: transparent;
    color: inherit;
    cursor: pointer;
    font-size: 12px;
  }
  button + button {
    margin-left: 8px;
  }
`;
