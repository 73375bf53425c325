// Stands in for the Chinese chess engine: Debian's fairy-stockfish in its xiangqi variant, whose
// ranks run 1-10 where the engine the program expects counts 0-9. Moves going in are shifted up
// one rank and the best move coming out down one; every best move is appended to the file named
// by the first argument, in the program's notation.
import { spawn } from 'node:child_process';
import { appendFileSync } from 'node:fs';
import { createInterface } from 'node:readline';

const [record, binary = '/usr/games/fairy-stockfish'] = process.argv.slice(2);
const engine = spawn(binary, [], { stdio: ['pipe', 'pipe', 'inherit'] });
const VARIANT = 'setoption name UCI_Variant value xiangqi\n';

const shift = (text, by) =>
  text.replace(/\b([a-i])(10|[0-9])([a-i])(10|[0-9])\b/g, (_, f1, r1, f2, r2) => {
    return `${f1}${Number(r1) + by}${f2}${Number(r2) + by}`;
  });

createInterface({ input: process.stdin }).on('line', (line) => {
  engine.stdin.write(`${line.startsWith('position') ? shift(line, 1) : line}\n`);
  // "uci" puts the engine back to chess.
  if (line.trim() === 'uci') engine.stdin.write(VARIANT);
});
process.stdin.on('end', () => engine.stdin.end());

createInterface({ input: engine.stdout }).on('line', (line) => {
  if (line.startsWith('bestmove')) {
    const out = shift(line, -1);
    if (record) appendFileSync(record, `${out.split(/\s+/)[1]}\n`);
    process.stdout.write(`${out}\n`);
  } else {
    process.stdout.write(`${line}\n`);
  }
});
engine.on('exit', (code) => process.exit(code ?? 0));
