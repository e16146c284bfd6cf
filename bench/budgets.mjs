// The budget table (bench/budgets.tsv) and the checks of measured figures against it.
import { readFileSync } from "node:fs";

// Factors to each kind's base unit, so a benchmark may print ms where the budget says s, or B for KB.
const units = {
  ns: ["time", 1e-6], us: ["time", 1e-3], "µs": ["time", 1e-3], ms: ["time", 1], s: ["time", 1000],
  B: ["size", 1], KB: ["size", 1000], kB: ["size", 1000], KiB: ["size", 1024], MB: ["size", 1e6],
  MiB: ["size", 1048576], "%": ["share", 1], count: ["count", 1],
  ratio: ["ratio", 1],
};

/** Reads the table: rows of figure, comparison, limit, unit, label, aliases; # starts a comment. */
export function readBudgets(file) {
  const rows = [];
  for (const [index, line] of readFileSync(file, "utf8").split("\n").entries()) {
    if (line.trim() === "" || line.startsWith("#")) continue;
    const [figure, comparison, limit, unit, label, aliases = ""] = line.split("\t");
    if (!figure || !["<=", ">="].includes(comparison) || !Number.isFinite(Number(limit)) || !units[unit]) {
      throw new Error(`${file}:${index + 1}: expected figure, <= or >=, a number, a known unit, a label`);
    }
    const names = [figure, ...aliases.split(",").map((name) => name.trim()).filter(Boolean)];
    rows.push({ figure, comparison, limit: Number(limit), unit, label: label ?? "", names });
  }
  return rows;
}

/** Parses a benchmark's output: every line "name_of_figure VALUE UNIT" is a figure, the rest chatter. */
export function parseFigures(text) {
  const figures = [];
  for (const line of text.split("\n")) {
    const match = /^\s*([a-z][a-z0-9.:-]*_[a-z0-9_.:-]*)\s+(-?\d+(?:\.\d+)?(?:[eE][-+]?\d+)?)\s+(\S+)\s*$/.exec(line);
    if (match) figures.push({ name: match[1], value: Number(match[2]), unit: match[3] });
  }
  return figures;
}

/** The value in the budget's unit, or null when the two units measure different things. */
export function convert(value, from, to) {
  const [kindFrom, factorFrom] = units[from] ?? [];
  const [kindTo, factorTo] = units[to] ?? [];
  if (!kindFrom || kindFrom !== kindTo) return null;
  return (value * factorFrom) / factorTo;
}

/** "ok" when the value keeps its budget, "over" when it breaks it, null when the units do not match. */
export function verdict(budget, value, unit) {
  const inBudgetUnit = convert(value, unit, budget.unit);
  if (inBudgetUnit === null) return null;
  const holds = budget.comparison === "<=" ? inBudgetUnit <= budget.limit : inBudgetUnit >= budget.limit;
  return { value: inBudgetUnit, holds };
}
