// The small TSX project of the type support suites (browser and desktop): a path alias, a
// component behind it, a global declared in a .d.ts, and node_modules linked to the front end's
// own, so that React's declarations come from real packages on disk.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const frontend = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');

const APP = `import { useState } from 'react';
import Button from '@/components/Button';

export default function App() {
  const [count, setCount] = useState(0);
  const wrong = useState<number>("x");
  const answer = FIXTURE_GLOBAL.answer;
  return <Button label={String(count + answer)} onPress={() => setCount(count + 1)} />;
}
`;

const FILES = {
  'tsconfig.json': JSON.stringify({
    compilerOptions: { baseUrl: '.', jsx: 'react-jsx', paths: { '@/*': ['src/*'] } },
  }),
  'src/App.tsx': APP,
  'src/global.d.ts': 'declare const FIXTURE_GLOBAL: { answer: number };\n',
  'src/components/Button/index.tsx': `export interface ButtonProps {
  label: string;
  onPress(): void;
}

export default function Button(props: ButtonProps) {
  return <button onClick={props.onPress}>{props.label}</button>;
}
`,
};

/**
 * Writes the project into a new temporary folder (removed when the process exits); answers its
 * root, the real React declaration file and the line of its first `useState` declaration.
 */
export function typeProject() {
  const root = mkdtempSync(path.join(tmpdir(), 'velmaro-ts-'));
  process.on('exit', () => rmSync(root, { recursive: true, force: true }));
  for (const [rel, body] of Object.entries(FILES)) {
    mkdirSync(path.dirname(path.join(root, rel)), { recursive: true });
    writeFileSync(path.join(root, rel), body);
  }
  symlinkSync(path.join(frontend, 'node_modules'), path.join(root, 'node_modules'));
  const reactTypes = path.join(root, 'node_modules', '@types', 'react', 'index.d.ts');
  const useStateLine =
    readFileSync(reactTypes, 'utf8')
      .split('\n')
      .findIndex((l) => l.includes('function useState<')) + 1;
  return { root, reactTypes, useStateLine };
}

/**
 * Runs in the page: the viewport point in the middle of the `nth` occurrence of `word` in the
 * editor's text, or null while it is not shown.
 */
export function wordPoint([word, nth]) {
  const lines = [...document.querySelectorAll('.monaco-editor .view-lines .view-line')].sort(
    (a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top,
  );
  let seen = 0;
  for (const line of lines) {
    const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const text = node.textContent.replace(/\u00a0/g, ' ');
      for (let i = text.indexOf(word); i >= 0; i = text.indexOf(word, i + 1)) {
        if (seen++ !== nth) continue;
        const range = document.createRange();
        range.setStart(node, i);
        range.setEnd(node, i + word.length);
        const r = range.getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      }
    }
  }
  return null;
}
