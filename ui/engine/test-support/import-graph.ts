// The import graph of a folder of TypeScript, for the tests that keep the UI's rooms pointing one
// way: which product file imports which, and the cycles among files and among folders. Read from
// the files' text, so a test can run it over the real tree or over a planted copy.
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";

/** Paths relative to the graph's root, each with the paths it imports inside the root. */
export type ImportGraph = Map<string, string[]>;

/** The product files under `folder` (TypeScript, tests left out), as absolute paths. */
export function productFiles(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return productFiles(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

/** The specifiers of a text's imports, re-exports and side-effect imports, type-only ones too. */
export function importsOf(text: string): string[] {
  return [...text.matchAll(/\b(?:from|import)\s*\(?\s*["']([^"']+)["']/g)].map((match) => match[1] ?? "");
}

/** The file a relative specifier names, written with or without its extension. */
function resolvedFile(from: string, specifier: string): string {
  const base = resolve(dirname(from), specifier);
  const candidates = [base, `${base}.ts`, `${base}.tsx`, join(base, "index.ts")];
  return candidates.find((path) => existsSync(path) && statSync(path).isFile()) ?? base;
}

/** The graph of the product files under `root`: only relative imports landing inside `root` count. */
export function importGraph(root: string): ImportGraph {
  const graph: ImportGraph = new Map();
  for (const path of productFiles(root)) {
    const targets = importsOf(readFileSync(path, "utf8"))
      .filter((specifier) => specifier.startsWith("."))
      .map((specifier) => relative(root, resolvedFile(path, specifier)))
      .filter((target) => !target.startsWith("..") && /\.tsx?$/.test(target));
    graph.set(relative(root, path), [...new Set(targets)]);
  }
  return graph;
}

/** The graph's strongly connected groups that are cycles (more than one node, or a node importing itself). */
export function cyclesOf(graph: ImportGraph): string[][] {
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const onStack = new Set<string>();
  const cycles: string[][] = [];
  let next = 0;
  const visit = (node: string): void => {
    index.set(node, next);
    low.set(node, next);
    next += 1;
    stack.push(node);
    onStack.add(node);
    for (const target of graph.get(node) ?? []) {
      if (!index.has(target)) {
        visit(target);
        low.set(node, Math.min(low.get(node) ?? 0, low.get(target) ?? 0));
      } else if (onStack.has(target)) {
        low.set(node, Math.min(low.get(node) ?? 0, index.get(target) ?? 0));
      }
    }
    if (low.get(node) !== index.get(node)) return;
    const group: string[] = [];
    let member: string | undefined;
    do {
      member = stack.pop();
      if (member === undefined) break;
      onStack.delete(member);
      group.push(member);
    } while (member !== node);
    if (group.length > 1 || (graph.get(node) ?? []).includes(node)) cycles.push(group.sort());
  };
  for (const node of graph.keys()) if (!index.has(node)) visit(node);
  return cycles;
}

/** The graph of the folders the files sit in (a file's folder is its directory), without self-edges. */
export function folderGraph(graph: ImportGraph): ImportGraph {
  const folders: ImportGraph = new Map();
  for (const [from, targets] of graph) {
    const folder = dirname(from);
    const reached = new Set(folders.get(folder) ?? []);
    for (const target of targets) if (dirname(target) !== folder) reached.add(dirname(target));
    folders.set(folder, [...reached]);
  }
  return folders;
}
