// An always-on pet must stay cheap: the CPU time that the pet page costs over 30 s of idling,
// against a bare page that draws the same model at the same size, lights and tone mapping every
// frame without bubbles, speech or animation logic. Both run in chromium under the X server with
// SwiftShader's WebGL, one after the other; the figure is the CPU time of all of chromium's
// processes (renderer and GPU included) over the idle window. Prints both and the ratio.
//
//   node bench/pet_idle_bench.mjs [seconds]     (on an X display; see run-pet.sh)
import { cpSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
// playwright-core is the front end's own dependency.
const { chromium } = await import('../frontend/node_modules/playwright-core/index.mjs');
import { CHROMIUM, CHROMIUM_ARGS, distDir, poll, serveStatic } from '../frontend/e2e/harness.mjs';
import { cpuOf, stageBarePage, treeOf } from './pet_bench_common.mjs';

const seconds = Number(process.argv[2] ?? 30);
const root = mkdtempSync(path.join(tmpdir(), 'velmaro-pet-bench-'));
cpSync(distDir(), root, { recursive: true });
stageBarePage(root);
const site = await serveStatic(root);

const ARGS = [
  ...CHROMIUM_ARGS.filter((a) => a !== '--disable-gpu'),
  '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader',
];

function browserPid(profile) {
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const cmd = readFileSync(`/proc/${name}/cmdline`, 'utf8');
      if (cmd.includes(`--user-data-dir=${profile}`) && !cmd.includes('--type='))
        return Number(name);
    } catch {
      // The process ended meanwhile.
    }
  }
  throw new Error('the browser process was not found');
}

async function idleCpu(url, ready) {
  const profile = mkdtempSync(path.join(tmpdir(), 'velmaro-pet-bench-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: false,
    args: ARGS,
    viewport: { width: 165, height: 165 },
  });
  try {
    const page = await context.newPage();
    await page.goto(url);
    await poll(() => page.evaluate(ready), 'the page drawing');
    // Settle: the model is loaded and the first frames are behind.
    await page.waitForTimeout(3000);
    const pid = browserPid(profile);
    const before = cpuOf(treeOf(pid));
    await page.waitForTimeout(seconds * 1000);
    return cpuOf(treeOf(pid)) - before;
  } finally {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

try {
  const pet = await idleCpu(`${site.url}/index.html#/pet`, () =>
    Boolean(document.querySelector('[data-pet3d="ready"]')),
  );
  const bare = await idleCpu(`${site.url}/bare.html`, () => document.body.dataset.ready === '1');
  console.log(`pet page, ${seconds} s idle: ${pet.toFixed(2)} s CPU`);
  console.log(`bare model page, ${seconds} s: ${bare.toFixed(2)} s CPU`);
  console.log(`ratio: ${(pet / bare).toFixed(2)} (goal <= 1.5)`);
} finally {
  await site.close();
  rmSync(root, { recursive: true, force: true });
}
