// The proportional set size of the processes under a process whose command line matches, read from
// /proc: the benchmarks' measure of a browser's page memory (its renderer or web processes).
import { readFileSync, readdirSync } from "node:fs";

/** Pss in MB of the descendants of `rootPid` whose command line contains `marker`, and their count. */
export function treePss(rootPid, marker) {
  const children = new Map();
  for (const pid of readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
    try {
      const ppid = Number(
        readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ")[1],
      );
      children.set(ppid, [...(children.get(ppid) ?? []), Number(pid)]);
    } catch {
      // gone meanwhile
    }
  }
  let kb = 0;
  let processes = 0;
  const visit = (pid) => {
    for (const child of children.get(pid) ?? []) {
      try {
        if (readFileSync(`/proc/${child}/cmdline`, "utf8").includes(marker)) {
          const rollup = readFileSync(`/proc/${child}/smaps_rollup`, "utf8");
          kb += Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]);
          processes++;
        }
      } catch {
        // gone meanwhile
      }
      visit(child);
    }
  };
  visit(rootPid);
  return { mb: kb / 1024, processes };
}

const pssOf = (pid) =>
  Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))[1]) / 1024;

/**
 * Pss in MiB of a desktop program (`root`) and of the WebKit processes below it: `program`,
 * `network`, `web` (pid → MiB) and `total`.
 */
export function programMemory(root) {
  const parents = new Map();
  for (const pid of readdirSync("/proc").filter((d) => /^\d+$/.test(d)))
    try {
      parents.set(
        Number(pid),
        Number(readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ")[1]),
      );
    } catch {
      // gone meanwhile
    }
  const under = (pid) => {
    for (let p = parents.get(pid); p; p = parents.get(p)) if (p === root) return true;
    return false;
  };
  const out = { program: pssOf(root), web: new Map(), network: 0 };
  for (const pid of parents.keys()) {
    if (!under(pid)) continue;
    try {
      const comm = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      if (comm.startsWith("WebKitWebProces")) out.web.set(pid, pssOf(pid));
      else if (comm.startsWith("WebKitNetworkPr")) out.network += pssOf(pid);
    } catch {
      // gone meanwhile
    }
  }
  out.total = out.program + out.network + [...out.web.values()].reduce((a, b) => a + b, 0);
  return out;
}
