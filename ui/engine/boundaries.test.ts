// The engine is pure logic without screens: no module of it may import the UI library or the views.
// Inside it, the client of the local API service stands below the connectors (a connector calls the
// service; the client's types name no connector), and no modules import each other in a cycle.
import { readFileSync } from "node:fs";
import { relative } from "node:path";
import { describe, expect, it } from "vitest";
import { cyclesOf, importGraph, productFiles } from "./test-support/import-graph.ts";

const engine = import.meta.dirname;

/** Why the engine file at `from` may not import `target` (both paths inside the engine), or undefined. */
function breach(from: string, target: string): string | undefined {
  if (from.startsWith("api-client/") && target.startsWith("connectors/")) return "the API client names no connector";
  return undefined;
}

describe("engine boundaries", () => {
  it("imports neither the UI library nor the views", () => {
    const offenders = productFiles(engine).filter((path) =>
      /from\s+["'](?:preact|@preact\/|lucide-preact|[./]+\/views\/)/.test(readFileSync(path, "utf8")),
    );
    expect(offenders.map((path) => relative(engine, path))).toEqual([]);
  });

  it("keeps the API client below the connectors, with no cycle among its modules", () => {
    const graph = importGraph(engine);
    const breaches = [...graph].flatMap(([from, targets]) =>
      targets.flatMap((target) => (breach(from, target) ? [`${from} -> ${target}`] : [])),
    );
    expect(breaches).toEqual([]);
    expect(cyclesOf(graph)).toEqual([]);
  });

  it("the check refuses a client module naming a connector, and only that", () => {
    expect(breach("api-client/types.ts", "connectors/connector.ts")).toBeDefined();
    expect(breach("connectors/reddit-connector.ts", "api-client/endpoints.ts")).toBeUndefined();
    expect(breach("api-client/types.ts", "records.ts")).toBeUndefined();
  });
});
