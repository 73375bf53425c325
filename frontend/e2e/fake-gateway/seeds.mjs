// Seeds for the message list and attachment viewer tests: one session whose messages show every
// kind of row (tool groups with diffs in all three forms, outputs that are JSON inside JSON,
// reasoning, an insertion entry, diagrams, code, a table, raw HTML with scripts and handlers,
// attachments of every shape, a branch point), and long sessions of generated turns.
// Pass the result as `seed` to `POST /__test/reset`.

const T0 = Date.UTC(2025, 0, 15, 8, 0, 0);
const iso = (ms) => new Date(ms).toISOString();

function session(id, extra = {}) {
  return {
    id,
    agentId: 'a1',
    title: 'Rendering',
    selectModelId: null,
    useSystemMode: false,
    memoryEnabled: true,
    chatMode: 'work',
    permissionMode: 'request_approval',
    appNotifyEnabled: false,
    modelPrefs: {},
    memory: 'You review parsers.',
    messageQueueAutoExecute: false,
    messageQueue: [],
    lastMessageSummary: '',
    parentSessionId: null,
    branchFromSessionId: null,
    branchMessageId: null,
    createdAt: iso(T0),
    updatedAt: iso(T0),
    unreadCount: 0,
    totalChargedCredits: 0,
    totalPromptTokens: 0,
    totalCompletionTokens: 0,
    totalTotalTokens: 0,
    isGenerating: false,
    currentMessageId: null,
    ...extra,
  };
}

function message(sessionId, id, role, content, at, extra = {}) {
  return {
    id,
    sessionId,
    role,
    content,
    attachments: [],
    createdAt: iso(at),
    toolCalls: [],
    status: 'completed',
    modelName: role === 'assistant' ? 'model-x' : null,
    usage: null,
    feedback: null,
    midTurn: false,
    ...extra,
  };
}

const svg = (color) =>
  'data:image/svg+xml;base64,' +
  Buffer.from(
    `<svg xmlns="http://www.w3.org/2000/svg" width="120" height="80"><rect width="120" height="80" fill="${color}"/></svg>`,
  ).toString('base64');

export const DIAGRAMS = [
  'graph TD\n  A[Start] --> B{Parse}\n  B -->|ok| C[Done]\n  B -->|error| D[Report]\n',
  'sequenceDiagram\n  Alice->>Bob: Hello\n  Bob-->>Alice: Hi\n',
  'pie title Pets\n  "Dogs" : 40\n  "Cats" : 60\n',
];
export const BROKEN_DIAGRAM = 'graph TD\n  A --> \n  ))) nonsense (((\n';

const UNIFIED = [
  '--- a/src/lex.ts',
  '+++ b/src/lex.ts',
  '@@ -1,3 +1,3 @@',
  ' export function lex(text: string) {',
  '-  return text.split(" ");',
  '+  return text.split(/\\s+/);',
  ' }',
  '\\ No newline at end of file',
].join('\n');

const line = (kind, text, oldLine, newLine) => ({ kind, text, oldLine, newLine });

/** The rendering session "s1" (with the default agent), its answer ids and the branch point. */
export function richChatSeed(baseUrl = 'http://127.0.0.1:9') {
  const s = 's1';
  let at = T0;
  const next = () => (at += 60_000);
  const messages = [
    message(s, 'r-u1', 'user', 'Please fix the parser and show me the diff.', next(), {
      attachments: [
        svg('#f59e0b'),
        `${baseUrl}/files/missing/report.pdf`,
        { name: 'notes.md', url: `${baseUrl}/files/missing/notes.md`, size: 2048 },
        { name: 'chart.png', uri: svg('#10b981') },
        { name: 'sheet.csv', type: 'file', url: 'data:text/csv;base64,YSxiCjEsMgo=' },
      ],
    }),
    message(s, 'r-a1', 'assistant', 'Fixed. The parser now trims every field.', next(), {
      usage: {
        promptTokens: 10_000,
        completionTokens: 2_345,
        totalTokens: 12_345,
        durationMs: 75_000,
      },
      toolCalls: [
        {
          id: 'g1',
          reasoningContent: 'The split leaves spaces; read the file first.',
          content: 'Reading the parser first.',
          toolCalls: [
            {
              id: 'e1',
              toolName: 'file',
              actionName: 'read',
              status: 'success',
              input: JSON.stringify({
                path: 'src/parse.ts',
                encoding: 'utf8',
                limit: 200,
                extra: 1,
              }),
              startedAt: at - 50_000,
              finishedAt: at - 49_000,
              output: JSON.stringify(
                JSON.stringify({ lines: 3, text: 'export function parse() {}' }),
              ),
            },
            {
              id: 'e2',
              toolName: 'edit',
              actionName: 'edit',
              status: 'success',
              input: { path: 'src/parse.ts' },
              startedAt: at - 48_000,
              finishedAt: at - 23_000,
              output: {
                output: 'ok',
                path: 'src/parse.ts',
                diffLines: [
                  line(' ', 'export function parse(text: string) {', 1, 1),
                  line('-', '  return text.split(",");', 2),
                  line('+', '  return text.split(",").map((s) => s.trim());', undefined, 2),
                  line(' ', '}', 3, 3),
                ],
              },
            },
          ],
        },
        {
          id: 'g2',
          userInsert: { id: 'r-ins', content: 'Also handle tabs, please.', attachments: [] },
        },
        {
          id: 'g3',
          content: 'Patching the lexer and the tests.',
          toolCalls: [
            {
              id: 'e3',
              toolName: 'apply_patch',
              status: 'success',
              input: { patch: '…' },
              startedAt: at - 20_000,
              finishedAt: at - 19_500,
              output: { output: 'applied', diff: UNIFIED },
            },
            {
              id: 'e4',
              toolName: 'edit',
              actionName: 'edit',
              status: 'error',
              input: { path: 'tests/parse.test.ts' },
              startedAt: at - 19_000,
              finishedAt: at - 18_000,
              output: {
                errorMessage: 'partly applied',
                diffFiles: [
                  {
                    path: 'tests/a.test.ts',
                    diffLines: [line('+', 'it("trims", () => {});', undefined, 12)],
                  },
                  {
                    path: 'tests/b.test.ts',
                    diffLines: [line('-', 'it.skip("trims");', 7)],
                  },
                ],
              },
            },
          ],
        },
      ],
    }),
    message(s, 'r-ins', 'user', 'Also handle tabs, please.', next(), { midTurn: true }),
    message(s, 'r-u2', 'user', 'Draw the flow, and show a code sample and a table.', next()),
    message(
      s,
      'r-a2',
      'assistant',
      [
        'Here are three diagrams:',
        ...DIAGRAMS.map((d) => '```mermaid\n' + d + '```'),
        'And one that does not parse:',
        '```mermaid\n' + BROKEN_DIAGRAM + '```',
        '```js\nconst answer = 42; // the answer\nfunction run() { return answer; }\n```',
        '| field | before | after |\n|---|---|---|\n| " a" | " a" | "a" |',
        'See [the docs](https://example.test/docs), [a script link](javascript:alert(1)) or `npm test`.',
        '<script>window.__xss = 1</script><img src="x" onerror="window.__xss = 2"><b class="raw">raw bold</b>',
      ].join('\n\n'),
      next(),
      { usage: { durationMs: 400, totalTokens: 900 } },
    ),
    message(s, 'r-u3', 'user', '', next(), { attachments: [svg('#6366f1')] }),
    message(s, 'r-a3', 'assistant', '', next(), {
      toolCalls: [
        {
          id: 'g1',
          toolCalls: [
            {
              id: 'x1',
              toolName: 'exec',
              status: 'success',
              input: { command: 'npm test' },
              startedAt: at,
              finishedAt: at + 1000,
              output: { output: 'all passed' },
            },
          ],
        },
      ],
    }),
  ];
  return {
    sessions: [session(s, { branchMessageId: 'r-a1' })],
    messages,
  };
}

/**
 * A session "s1" of `turns` generated question-and-answer pairs, each answer with a code block of
 * `codeLines` lines and, with `tools`, a tool card.
 */
export function longSessionSeed({ turns = 60, codeLines = 4, tools = false } = {}) {
  const s = 's1';
  const messages = [];
  for (let i = 0; i < turns; i++) {
    const at = T0 + i * 120_000;
    messages.push(message(s, `l-u${i}`, 'user', `Question ${i}: what does step ${i} do?`, at));
    const code = Array.from({ length: codeLines }, (_, k) => `  const v${k} = step(${i}, ${k});`);
    messages.push(
      message(
        s,
        `l-a${i}`,
        'assistant',
        `Answer ${i}. Step ${i} runs this:\n\n\`\`\`ts\nfunction step${i}() {\n${code.join('\n')}\n}\n\`\`\``,
        at + 60_000,
        tools
          ? {
              toolCalls: [
                {
                  id: `g${i}`,
                  toolCalls: [
                    {
                      id: `t${i}`,
                      toolName: 'file',
                      actionName: 'read',
                      status: 'success',
                      input: { path: `src/step${i}.ts` },
                      startedAt: at,
                      finishedAt: at + 500,
                      output: { output: `step ${i}` },
                    },
                  ],
                },
              ],
            }
          : {},
      ),
    );
  }
  return { sessions: [session(s)], messages };
}

/** `bytes` of markup nested as deep as it goes: `<div>`s (never closed) or a run of ">". */
export function nestedMarkup(kind, bytes) {
  if (kind === 'quote') return '>'.repeat(bytes - 2) + ' x';
  return '<div>'.repeat(Math.floor((bytes - 1) / '<div>'.length)) + 'x';
}

/**
 * A session "s1" whose stored answer nests `bytes` of markup (`kind` "div" or "quote", see
 * `nestedMarkup`) between two ordinary exchanges, and a second session "s2" of one exchange.
 */
export function nestedAnswerSeed({ kind = 'div', bytes = 10_000 } = {}) {
  return {
    sessions: [session('s1', { title: 'Nested' }), session('s2', { title: 'Plain' })],
    messages: [
      message('s1', 'n-u1', 'user', 'First question', T0),
      message('s1', 'n-a1', 'assistant', 'First **answer**', T0 + 1000),
      message('s1', 'n-u2', 'user', 'Show me the markup', T0 + 2000),
      message('s1', 'n-a2', 'assistant', nestedMarkup(kind, bytes), T0 + 3000),
      message('s1', 'n-u3', 'user', 'Last question', T0 + 4000),
      message('s1', 'n-a3', 'assistant', 'Last *answer*', T0 + 5000),
      message('s2', 'p-u1', 'user', 'Plain question', T0 + 6000),
      message('s2', 'p-a1', 'assistant', 'Plain answer', T0 + 7000),
    ],
  };
}

/**
 * The home screen's records for the local day `day` ("YYYY-MM-DD") at UTC offset `offset`
 * ("+08:00"): three tasks of that day (one completed, one pending, one notifying, each dated by
 * another field), older tasks, one with an unparsable date; eight hub entries with icons,
 * ratings, install counts and categories (one with neither icon nor name); a user with an
 * account and no nickname; settings without `userName`.
 */
export function homeSeed({ day, offset = '+08:00' }) {
  const at = (date, time) => `${date}T${time}:00${offset}`;
  const previous = new Date(Date.parse(at(day, '12:00')) - 86_400_000).toISOString().slice(0, 10);
  const task = (id, status, description, dates) => ({
    id,
    title: `Task ${id}`,
    description,
    status,
    requirementId: null,
    taskType: 'once',
    ...dates,
  });
  const icon = (colour) =>
    'data:image/svg+xml;base64,' +
    Buffer.from(
      `<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32"><rect width="32" height="32" rx="8" fill="${colour}"/></svg>`,
    ).toString('base64');
  const hub = (n, fields) => ({
    id: `hub${n}`,
    name: `Skill ${n}`,
    description: `What skill ${n} does`,
    content: '',
    version: '1.0.0',
    author: 'Quorvel',
    ...fields,
  });
  return {
    users: [{ id: 'u1', username: 'demo', password: 'demo-pass', account: 'demo-account' }],
    settings: { chatFontScale: 100, systemFontScale: 100, language: 'zh-CN' },
    tasks: [
      task('t-done', 'completed', 'Send the weekly report to the whole team before lunch', {
        scheduledAt: at(day, '09:00'),
        endTime: at(day, '10:00'),
      }),
      task('t-pending', 'pending', 'Review the pull request', { startTime: at(day, '11:00') }),
      task('t-notify', 'notifying', 'Call the supplier', { createdAt: at(day, '08:00') }),
      task('t-old', 'completed', 'Older task', {
        createdAt: at(previous, '08:00'),
        updatedAt: at(previous, '09:00'),
      }),
      task('t-bad', 'running', 'A task with a broken date', { scheduledAt: 'not a date' }),
    ],
    skillHubs: [
      hub(1, { icon: icon('#6366f1'), rating: 4.6, installCount: 1200, category: 'Office' }),
      hub(2, { icon: '', rating: 9, category: 'Writing' }),
      hub(3, { icon: '', rating: -1 }),
      hub(4, { icon: '', name: '', description: '' }),
      hub(5, { icon: icon('#10b981'), rating: 3.2, installCount: 0 }),
      hub(6, { icon: '', name: '翻译助手', rating: 4.1, installCount: 88 }),
      hub(7, { icon: '', rating: 5 }),
      hub(8, { icon: '', rating: 2 }),
    ],
  };
}

/**
 * `agents` agents with `sessions` sessions each and `messages` messages per session (user and
 * assistant in turn). Every `every`-th session of the whole list holds `term` in one of its
 * user messages; assistant messages always hold it, so they must never match.
 */
export function searchSeed({ agents = 20, sessions = 25, messages = 20, term, every = 10 }) {
  const out = { agents: [], sessions: [], messages: [] };
  let k = 0;
  for (let a = 0; a < agents; a++) {
    const agentId = `sa${a}`;
    out.agents.push({
      id: agentId,
      name: `Agent ${a}`,
      description: '',
      avatar: '',
      systemPrompt: '',
      createdAt: iso(T0),
      updatedAt: iso(T0),
      isCurrent: a === 0,
    });
    for (let s = 0; s < sessions; s++, k++) {
      const sessionId = `ss${a}-${s}`;
      out.sessions.push(session(sessionId, { agentId, title: `Session ${a}-${s}` }));
      for (let m = 0; m < messages; m++) {
        const user = m % 2 === 0;
        const holds = user && m === 2 && k % every === 0;
        out.messages.push(
          message(
            sessionId,
            `sm${a}-${s}-${m}`,
            user ? 'user' : 'assistant',
            user
              ? `Message ${m} of ${sessionId}${holds ? ` about ${term} and more` : ''}`
              : `Answer ${m} mentioning ${term}`,
            T0 + m * 1000,
          ),
        );
      }
    }
  }
  return out;
}
