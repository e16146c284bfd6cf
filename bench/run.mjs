// Runs every benchmark that exists and prints each figure of the budget table beside its budget.
// Benchmarks are found, not listed: C++ programs built into build/bench/, programs under bench/shell/
// (run on a virtual display when there is none), and TypeScript or JS modules under bench/ui/.
// Each prints lines "FIGURE VALUE UNIT". Exits 1 when a figure is over budget or a benchmark failed.
import { spawnSync } from "node:child_process";
import { existsSync, readdirSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { readBudgets, parseFigures, verdict } from "./budgets.mjs";
import { bundleFigures } from "./bundle-size.mjs";
import { compileTypeScript } from "./compile-ts.mjs";

const root = fileURLToPath(new URL("..", import.meta.url));
const benchTimeoutMs = Number(process.env.TIDORA_BENCH_TIMEOUT_MS || 600_000);

function isProgram(path) {
  const stat = statSync(path);
  return stat.isFile() && (stat.mode & 0o111) !== 0;
}

function walk(folder, skip = () => false) {
  if (!existsSync(folder)) return [];
  const found = [];
  for (const entry of readdirSync(folder, { withFileTypes: true }).sort((a, b) => a.name.localeCompare(b.name))) {
    const path = join(folder, entry.name);
    if (skip(entry.name)) continue;
    if (entry.isDirectory()) found.push(...walk(path, skip));
    else found.push(path);
  }
  return found;
}

/** Every benchmark as { name, command, args }, in a stable order. */
function discover() {
  const benches = [];
  const cmakeJunk = (name) => name === "CMakeFiles" || name.endsWith(".cmake") || name === "Makefile";
  for (const path of walk(join(root, "build/bench"), cmakeJunk)) {
    if (isProgram(path) && !/\.(so|a|o)$/.test(path)) benches.push({ name: relative(root, path), command: path, args: [] });
  }
  const needsDisplay = !process.env.DISPLAY && spawnSync("sh", ["-c", "command -v xvfb-run"]).status === 0;
  for (const path of walk(join(root, "bench/shell"))) {
    if (!isProgram(path)) continue;
    benches.push(needsDisplay
      ? { name: relative(root, path), command: "xvfb-run", args: ["-a", "-s", "-screen 0 1920x1080x24", path] }
      : { name: relative(root, path), command: path, args: [] });
  }
  for (const path of walk(join(root, "bench/ui"))) {
    if (/\.(test|d)\.ts$/.test(path)) continue;
    // A .ts beside a .mjs of the same name is that runner's measured code, not a benchmark of its own.
    if (path.endsWith(".ts") && existsSync(path.replace(/\.ts$/, ".mjs"))) continue;
    if (path.endsWith(".ts")) benches.push({ name: relative(root, path), typescript: path });
    else if (path.endsWith(".mjs")) benches.push({ name: relative(root, path), command: process.execPath, args: [path] });
  }
  return benches;
}

function runBench(bench) {
  let { command, args } = bench;
  if (bench.typescript) {
    try {
      command = process.execPath;
      args = [compileTypeScript(root, bench.typescript)];
    } catch (error) {
      return { figures: [], failure: `could not compile: ${error.message}` };
    }
  }
  const result = spawnSync(command, args, {
    cwd: root, encoding: "utf8", timeout: benchTimeoutMs, maxBuffer: 64 << 20,
    env: { ...process.env, TIDORA_STAGE: join(root, "build/stage"), TIDORA_BUILD: join(root, "build") },
  });
  const figures = parseFigures(result.stdout ?? "");
  let failure = null;
  if (result.error) failure = result.error.message;
  else if (result.status !== 0) failure = `exit status ${result.status ?? result.signal}`;
  if (failure) failure += (result.stderr ?? "").trim().split("\n").slice(-5).map((l) => `\n    | ${l}`).join("");
  return { figures, failure };
}

function formatNumber(value) {
  return Math.abs(value) >= 100 ? value.toFixed(0) : Math.abs(value) >= 10 ? value.toFixed(1) : value.toFixed(2);
}

const budgets = readBudgets(join(root, "bench/budgets.tsv"));
const seen = new Map(); // figure name -> { value, unit, source }
const failures = [];
for (const bench of discover()) {
  const { figures, failure } = runBench(bench);
  for (const figure of figures) seen.set(figure.name, { ...figure, source: bench.name });
  if (failure) failures.push(`${bench.name}: ${failure}`);
  if (figures.length === 0 && !failure) failures.push(`${bench.name}: printed no "FIGURE VALUE UNIT" line`);
}
for (const figure of bundleFigures(join(root, "ui/dist"))) seen.set(figure.name, { ...figure, source: "ui/dist" });

let over = 0;
const used = new Set();
const width = Math.max(...budgets.map((b) => b.figure.length), ...[...seen.keys()].map((name) => name.length));
for (const budget of budgets) {
  const name = budget.names.find((n) => seen.has(n));
  const limit = `${budget.comparison === "<=" ? "≤" : "≥"} ${budget.limit} ${budget.unit}`;
  const head = budget.figure.padEnd(width);
  if (!name) {
    console.log(`${head}  ${"-".padStart(10)}  budget ${limit.padEnd(12)}  not measured: no benchmark prints this figure yet (${budget.label})`);
    continue;
  }
  used.add(name);
  const figure = seen.get(name);
  const check = verdict(budget, figure.value, figure.unit);
  if (!check) {
    over++;
    console.log(`${head}  ${`${figure.value} ${figure.unit}`.padStart(10)}  budget ${limit.padEnd(12)}  unit mismatch (${figure.source})`);
    continue;
  }
  if (!check.holds) over++;
  const value = `${formatNumber(check.value)} ${budget.unit}`;
  console.log(`${head}  ${value.padStart(10)}  budget ${limit.padEnd(12)}  ${check.holds ? "ok  " : "over"}  ${budget.label}`);
}
for (const [name, figure] of seen) {
  if (!used.has(name)) console.log(`${name.padEnd(width)}  ${`${formatNumber(figure.value)} ${figure.unit}`.padStart(10)}  (no budget; from ${figure.source})`);
}
for (const failure of failures) console.log(`benchmark failed: ${failure}`);
process.exitCode = over > 0 || failures.length > 0 ? 1 : 0;
