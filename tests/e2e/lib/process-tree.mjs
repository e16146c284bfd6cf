// Reading the processes a program started, from /proc: its descendants, and the memory of those of
// one kind (a browser's renderers, WebKit's web processes). For tests and benchmarks that watch
// what a page costs the processes that show it.
import { readFileSync, readdirSync } from "node:fs";

/** The processes below `root`: its children, theirs, and so on. */
export function descendants(root) {
  const parentOf = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      parentOf.set(Number(name), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      // gone meanwhile
    }
  }
  const found = [];
  const walk = (pid) => {
    for (const [child, parent] of parentOf) {
      if (parent !== pid) continue;
      found.push(child);
      walk(child);
    }
  };
  walk(root);
  return found;
}

/** Resident memory (VmRSS) in MB of the processes below `root` whose name starts with `name`. */
export function residentMbOf(root, name) {
  let kb = 0;
  for (const pid of descendants(root)) {
    try {
      if (!readFileSync(`/proc/${pid}/comm`, "utf8").startsWith(name)) continue;
      kb += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0);
    } catch {
      // gone meanwhile
    }
  }
  return kb / 1024;
}

/** WebKit's web processes (their names are cut to 15 characters). */
export const webProcessName = "WebKitWebProces";
