// What the message list benchmarks in chromium and in WebKitGTK share: the streamed answer and its
// events, the two sessions the fake gateway is seeded with, and the median.
import { longSessionSeed } from "../frontend/e2e/fake-gateway/seeds.mjs";

export const EVENTS = 2000;

/** A 60 KB answer: ten parts of prose and a 40-line code block each, then a 30-row table. */
function answer() {
  const parts = [];
  for (let i = 0; i < 10; i++) {
    parts.push(
      `## Part ${i}\n\nThis part explains step ${i} of the pipeline in some detail. `.repeat(
        3,
      ),
    );
    const lines = Array.from(
      { length: 40 },
      (_, k) =>
        `  const value${k} = compute(${i}, ${k}); // keeps the ${k}th result`,
    );
    parts.push(
      "```ts\nfunction step" + i + "() {\n" + lines.join("\n") + "\n}\n```",
    );
  }
  const rows = Array.from(
    { length: 30 },
    (_, r) => `| ${r} | name ${r} | ${r * 3} | ok |`,
  );
  parts.push(
    "| # | name | value | state |\n|---|---|---|---|\n" + rows.join("\n"),
  );
  let text = parts.join("\n\n");
  while (text.length < 60_000)
    text += "\n\nClosing words on the result and what follows from it.";
  return text.slice(0, 60_000);
}

/** The answer as EVENTS `content` events and the closing `complete`, for the stream script. */
export function streamEvents() {
  const text = answer();
  const size = Math.ceil(text.length / EVENTS);
  const events = [];
  for (let at = 0; at < text.length; at += size)
    events.push({
      type: "content",
      data: text.slice(at, at + size),
      modelName: "m",
    });
  events.push({ type: "complete", status: "success", modelName: "m" });
  return events;
}

/** The pre elements the list shows once the streamed answer is complete (one is the seed's). */
export const STREAMED_PRES = 10;

/** The session the answer streams into: one turn. */
export const streamSeed = () => longSessionSeed({ turns: 1 });

/** The long chat: `turns` questions and answers with 40-line code blocks and a tool card each. */
export const longSeed = (turns) =>
  longSessionSeed({ turns, codeLines: 40, tools: true });

/** LONG_TURNS shrinks the long chat for development; the real run is 1500 turns. */
export const LONG_TURNS = Number(process.env.LONG_TURNS ?? 1500);

export const median = (list) =>
  [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
