// Text extraction from a ~20 MiB Word 97 document: the preview's parser (in this Node process,
// as its worker runs it) against catdoc on the same file. Median of seven runs each.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { performance } from "node:perf_hooks";
import { docText } from "../frontend/src/fileviewer/preview/office/docText";

const file = process.argv[2];
const RUNS = 7;
const median = (xs: number[]) =>
  [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Alternating runs, so that both see the same load on a shared machine.
const ours: number[] = [];
const theirs: number[] = [];
let paragraphs = 0;
for (let i = 0; i < RUNS; i++) {
  let start = performance.now();
  const text = docText(new Uint8Array(readFileSync(file)));
  ours.push(performance.now() - start);
  paragraphs = text?.paragraphs.length ?? 0;
  start = performance.now();
  execFileSync("catdoc", ["-d", "utf-8", file], { maxBuffer: 1 << 30 });
  theirs.push(performance.now() - start);
}
const a = median(ours);
const b = median(theirs);
console.log(
  `file ${(readFileSync(file).length / 1048576).toFixed(2)} MiB, ${paragraphs} paragraphs`,
);
console.log(
  `parser (read + extract + structure): median ${a.toFixed(0)} ms  [${ours.map((x) => x.toFixed(0)).join(", ")}]`,
);
console.log(
  `catdoc (process, to a pipe):        median ${b.toFixed(0)} ms  [${theirs.map((x) => x.toFixed(0)).join(", ")}]`,
);
console.log(`ratio ${(a / b).toFixed(2)}x (goal <= 2x)`);
