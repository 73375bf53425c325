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
