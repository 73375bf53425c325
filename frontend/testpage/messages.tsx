// A test-only page (never part of the build): the message list over a real session with seeded
// messages. "?lang=en-US" switches the language.
import { useMemo } from 'react';
import { createRoot } from 'react-dom/client';
import { useAttachmentViewer } from '../src/chat/attachments/AttachmentViewer';
import { MessageList } from '../src/chat/messages/MessageList';
import { useExpansionState } from '../src/chat/messages/expansion';
import { Session } from '../src/chat/model/Session';
import type { ChatMessage } from '../src/chat/model/types';
import i18n from '../src/i18n';

const params = new URLSearchParams(location.search);
void i18n.changeLanguage(params.get('lang') ?? 'zh-CN');

const now = Date.now();
const seed: ChatMessage[] = [
  {
    id: 'u1',
    role: 'user',
    content: 'Please fix the parser and show me the diff.',
    createdAt: now - 3_600_000,
    attachments: [
      'data:image/svg+xml;base64,' +
        btoa(
          '<svg xmlns="http://www.w3.org/2000/svg" width="120" height="80"><rect width="120" height="80" fill="#f59e0b"/></svg>',
        ),
      'https://files.test/docs/report.pdf',
    ],
  },
  {
    id: 'a1',
    role: 'assistant',
    createdAt: now - 3_500_000,
    modelName: 'model-x',
    usage: {
      promptTokens: 10_000,
      completionTokens: 2_345,
      totalTokens: 12_345,
      durationMs: 75_000,
    },
    toolCalls: [
      {
        id: 'g1',
        content: 'Reading the parser first.',
        toolCalls: [
          {
            id: 'e1',
            toolName: 'file',
            actionName: 'read',
            status: 'success',
            input: { path: 'src/parse.ts' },
            startedAt: now - 3_500_000,
            finishedAt: now - 3_499_000,
            output: { output: 'export function parse() {}' },
          },
          {
            id: 'e2',
            toolName: 'edit',
            actionName: 'edit',
            status: 'success',
            input: { path: 'src/parse.ts' },
            startedAt: now - 3_490_000,
            finishedAt: now - 3_465_000,
            output: {
              output: 'ok',
              path: 'src/parse.ts',
              diffLines: [
                {
                  kind: ' ',
                  text: 'export function parse(text: string) {',
                  oldLine: 1,
                  newLine: 1,
                },
                { kind: '-', text: '  return text.split(",");', oldLine: 2 },
                { kind: '+', text: '  return text.split(",").map((s) => s.trim());', newLine: 2 },
                { kind: ' ', text: '}', oldLine: 3, newLine: 3 },
              ],
            },
          },
        ],
      },
    ],
    content:
      'Fixed. The parser now trims each field:\n\n```ts\nexport function parse(text: string): string[] {\n  return text.split(",").map((s) => s.trim());\n}\n```\n\n| field | before | after |\n|---|---|---|\n| " a" | " a" | "a" |\n\nSee [the docs](https://example.test/docs) or `npm test`.\n\n<script>alert(1)</script><img src="x" onerror="alert(2)">',
  },
  { id: 'u2', role: 'user', content: 'Thanks!', createdAt: now - 60_000 },
  {
    id: 'a2',
    role: 'assistant',
    content: '不客气 😊',
    createdAt: now - 30_000,
    modelName: 'model-x',
    usage: { durationMs: 400, totalTokens: 0 },
  },
];

function Page() {
  const session = useMemo(() => {
    const s = new Session(
      { id: 's1', agentId: 'a', useSystemMode: false, branchMessageId: 'a1' },
      'a',
    );
    s.setMessages(seed);
    s.hasLoadedMessages = true;
    return s;
  }, []);
  const expansion = useExpansionState({ expandedModules: ['module-a1'] });
  const { open, viewer } = useAttachmentViewer();
  (window as unknown as { openViewer: typeof open }).openViewer = open;
  return (
    <div
      style={{
        height: '100vh',
        display: 'flex',
        flexDirection: 'column',
        fontFamily: 'sans-serif',
      }}
    >
      <MessageList
        session={session}
        agentName="Velmaro"
        generatingMessageId={null}
        expansion={expansion}
        speechEnabled
        onOpenAttachment={(src, name) => open({ src, name })}
      />
      {viewer}
    </div>
  );
}

createRoot(document.getElementById('root')!).render(<Page />);
