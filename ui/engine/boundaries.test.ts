// The engine is pure logic without screens: no module of it may import the UI library or the views.
import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";
import { describe, expect, it } from "vitest";

function sourceFiles(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

describe("engine boundaries", () => {
  it("imports neither the UI library nor the views", () => {
    const engine = import.meta.dirname;
    const offenders = sourceFiles(engine).filter((path) =>
      /from\s+["'](?:preact|@preact\/|lucide-preact|[./]+\/views\/)/.test(readFileSync(path, "utf8")),
    );
    expect(offenders.map((path) => relative(engine, path))).toEqual([]);
  });
});
