// The pet's idle cost in the program itself: the CPU time of the pet window's WebKitGTK web
// process over 30 s of idling, against the bare WebKitGTK host (one window, one webview) showing
// the bare model page at the pet's window size. Both under the same X server, one after the
// other; the figure counts the web process (where the page, WebGL and painting run) and, on a
// WebKit that has one, its GPU process. Prints both, the pet's share of one core (the goal: an
// idle pet costs at most a tenth of a core where WebGL is drawn in software, as here under Xvfb
// or with LIBGL_ALWAYS_SOFTWARE=1) and the ratio.
//
//   node bench/pet_desktop_bench.mjs <velmaro> <s2-bare-host> [seconds]   (see run-pet.sh)
import { spawn } from 'node:child_process';
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Driver, Session } from '../tests/desktop/e2e/webdriver.mjs';
import { findWindow, programPid, sleep, until, xwininfo } from '../tests/desktop/e2e/x11.mjs';
import { cpuOf, processes, stageBarePage, treeOf } from './pet_bench_common.mjs';

const [velmaro, bareHost, secondsArg] = process.argv.slice(2);
if (!velmaro || !bareHost) {
  console.error('usage: pet_desktop_bench.mjs <velmaro> <s2-bare-host> [seconds]');
  process.exit(2);
}
const seconds = Number(secondsArg ?? 30);
const here = path.dirname(fileURLToPath(import.meta.url));
const SETTLE_MS = 3000;

const webProcesses = (rootPid, all = processes()) =>
  treeOf(rootPid, all).filter((pid) => /^WebKit(Web|GPU)Proc/.test(all.get(pid).name));

// CPU seconds the processes use over the idle time. One that ends meanwhile (WebKit may replace a
// page's process) would take its time out of the sum, so the run stops instead of printing that.
async function cpuOver(pids) {
  const before = processes();
  await sleep(seconds * 1000);
  const after = processes();
  const gone = pids.filter(
    (pid) => !after.has(pid) || after.get(pid).name !== before.get(pid)?.name,
  );
  if (gone.length) throw new Error(`process ${gone.join(', ')} ended during the measurement`);
  return cpuOf(pids, after) - cpuOf(pids, before);
}

// The pet window's web process: the one that works while the pet page spins for two seconds.
async function petWebProcess(session, programRoot) {
  const candidates = webProcesses(programRoot).filter((pid) =>
    processes().get(pid).name.startsWith('WebKitWebProc'),
  );
  const before = processes();
  await session.inWindow('pet', () => {
    const end = Date.now() + 2000;
    while (Date.now() < end);
  });
  const after = processes();
  const used = candidates.map((pid) => [pid, cpuOf([pid], after) - cpuOf([pid], before)]);
  used.sort((a, b) => b[1] - a[1]);
  if (!used.length || used[0][1] < 1) throw new Error('the pet window process was not found');
  return used[0][0];
}

async function ours() {
  const home = mkdtempSync(path.join(tmpdir(), 'velmaro-pet-bench-'));
  const driver = await Driver.start({
    LOCALAPPDATA: home,
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_DATA_HOME: path.join(home, 'data'),
  });
  try {
    const session = await Session.open(driver, velmaro);
    try {
      await session.nameWindows();
      await session.invoke('set_pet_enabled', { enabled: true });
      await until(
        async () =>
          (await session.inWindow('pet', () => !!document.querySelector('[data-pet3d="ready"]')))
            .ok,
        'the pet drawing',
      );
      const root = programPid(velmaro);
      await until(() => {
        const id = findWindow(root, '桌宠');
        return id && xwininfo(id).mapped;
      }, 'the pet window shown');
      const web = await petWebProcess(session, root);
      // A GPU process, where WebKit has one, serves every window: it counts with the pet's.
      const gpu = webProcesses(root).filter((pid) =>
        processes().get(pid).name.startsWith('WebKitGPUProc'),
      );
      await sleep(SETTLE_MS);
      const pids = [web, ...gpu];
      return await cpuOver(pids);
    } finally {
      await session.close();
    }
  } finally {
    await driver.stop();
    rmSync(home, { recursive: true, force: true });
  }
}

async function bare() {
  const root = mkdtempSync(path.join(tmpdir(), 'velmaro-pet-bench-bare-'));
  stageBarePage(root);
  cpSync(path.join(here, '..', 'frontend', 'public', 'models'), path.join(root, 'models'), {
    recursive: true,
  });
  const host = spawn(bareHost, [path.join(root, 'bare.html'), root, '165x165'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  try {
    let out = '';
    host.stdout.on('data', (d) => (out += d));
    await until(() => out.includes('ready'), 'the bare page drawing');
    await sleep(SETTLE_MS);
    const pids = webProcesses(host.pid).filter(
      (pid) => !processes().get(pid).name.includes('Network'),
    );
    return await cpuOver(pids);
  } finally {
    host.kill();
    rmSync(root, { recursive: true, force: true });
  }
}

const pet = await ours();
const plain = await bare();
const share = (cpu) => `${((100 * cpu) / seconds).toFixed(1)} % of a core`;
const ratio = (pet / plain).toFixed(2);
console.log(`pet window (velmaro, WebKitGTK), ${seconds} s idle: ${pet.toFixed(2)} s CPU`);
console.log(`bare model page (bare WebKitGTK host), ${seconds} s: ${plain.toFixed(2)} s CPU`);
console.log(`pet: ${share(pet)} (goal <= 10 %); bare page: ${share(plain)}; ratio: ${ratio}`);
