// How smoothly a page animates while a 2-second synchronous command runs, against the same page
// with no command running, in the same run of the program: the p99 gap between its frames. Two
// pages are measured: one that only draws (requestAnimationFrame; the web process times its
// frames itself), and one whose every frame first asks the program something (an asynchronous
// built-in command, as a page streaming from the program does), so its gaps are the main loop's
// latency. The command is run_command of a program that keeps a processor busy for 2 s; the
// page that animates is the main window, the call comes from the game window.
//
//   node bench/s5_sync_bench.mjs <velmaro> [rounds]   (on an X display; see run-s5.sh)
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Driver, Session } from '../tests/desktop/e2e/webdriver.mjs';

const [velmaro, roundsArg] = process.argv.slice(2);
const rounds = Number(roundsArg ?? 3);
const busyProgram = [
  process.execPath,
  '-e',
  'const e = Date.now() + 2000; while (Date.now() < e);',
];

const p99 = (gaps) => {
  const s = [...gaps].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(s.length * 0.99))];
};

// Records main's frame times from now on; with `ask`, every frame waits for an answer of the
// program before asking for the next one.
const startFrames = (ask) => {
  window.__frames = [];
  window.__recording = true;
  const invoke = window.__VELMARO__.core.invoke;
  const tick = (t) => {
    window.__frames.push(t);
    if (!window.__recording) return;
    if (ask) invoke('plugin:app|version').then(() => requestAnimationFrame(tick));
    else requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
};
const stopFrames = () => {
  window.__recording = false;
  return window.__frames;
};
const gapsOf = (frames) => frames.slice(1).map((t, i) => t - frames[i]);

async function main() {
  const home = mkdtempSync(join(tmpdir(), 'velmaro-bench-'));
  const driver = await Driver.start({ LOCALAPPDATA: home, XDG_CONFIG_HOME: join(home, 'config') });
  const session = await Session.open(driver, velmaro);
  try {
    await session.nameWindows();
    await session.invoke('open_game_window');
    await session.req('POST', '/timeouts', { script: 600000 });
    for (const ask of [false, true]) {
      const idle = [];
      const busy = [];
      for (let round = 0; round < rounds; round++) {
        // No command: two seconds of frames.
        await session.exec(startFrames, ask);
        await session.run(() => new Promise((r) => setTimeout(r, 2000)));
        idle.push(...gapsOf(await session.exec(stopFrames)));

        // The command, called from the game window; main's frames while it runs.
        await session.exec(startFrames, ask);
        const took = await session.inWindow(
          'game',
          async (program, args) => {
            const s = performance.now();
            await window.__VELMARO__.core.invoke('run_command', { program, args });
            return performance.now() - s;
          },
          busyProgram[0],
          busyProgram.slice(1),
        );
        if (took.rejected) throw new Error(`run_command failed: ${took.rejected}`);
        busy.push(...gapsOf(await session.exec(stopFrames)));
      }
      const a = p99(busy);
      const b = p99(idle);
      console.log(
        `p99 frame gap, page ${ask ? 'asking the program every frame' : 'only drawing'}: ` +
          `during a 2 s command ${a.toFixed(1)} ms (${busy.length} gaps, longest ` +
          `${Math.max(...busy).toFixed(0)} ms), no command ${b.toFixed(1)} ms (${idle.length} ` +
          `gaps), ratio ${(a / b).toFixed(2)}x (goal <= 1.5x)`,
      );
    }
  } finally {
    await session.close();
    await driver.stop();
  }
}

await main();
