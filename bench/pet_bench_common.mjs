// What both pet benchmarks share: the bare model page's files and CPU times read from /proc.
import { cpSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

/** Copies three.js and the bare page (as bare.html) into `root`, where the page finds them. */
export function stageBarePage(root) {
  const three = path.join(here, '..', 'frontend', 'node_modules', 'three');
  cpSync(path.join(three, 'build'), path.join(root, 'three', 'build'), {
    recursive: true,
  });
  cpSync(path.join(three, 'examples', 'jsm'), path.join(root, 'three', 'examples', 'jsm'), {
    recursive: true,
  });
  cpSync(path.join(here, 'pet_bare_page.html'), path.join(root, 'bare.html'));
}

/** pid → { ppid, cpu (utime + stime, s), name } of every process now. */
export function processes() {
  const all = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const text = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
      all.set(Number(name), {
        ppid: Number(fields[1]),
        cpu: (Number(fields[11]) + Number(fields[12])) / 100,
        name: text.slice(text.indexOf('(') + 1, text.lastIndexOf(')')),
      });
    } catch {
      // The process ended meanwhile.
    }
  }
  return all;
}

/** The pids under `rootPid` (itself included). */
export function treeOf(rootPid, all = processes()) {
  const inTree = (pid) => {
    for (let p = pid; p > 1; p = all.get(p)?.ppid ?? 0) if (p === rootPid) return true;
    return false;
  };
  return [...all.keys()].filter(inTree);
}

/** CPU seconds used so far by the given processes together. */
export function cpuOf(pids, all = processes()) {
  return pids.reduce((sum, pid) => sum + (all.get(pid)?.cpu ?? 0), 0);
}
