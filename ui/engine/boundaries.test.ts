// The engine is pure logic without screens: no module of it may import the UI library or the views.
// Inside it, its rooms stand one on another, each importing only its own and those below it:
//
//   `index.ts`    what the views see; anything
//   connectors    `connectors/` but their contract: the implementations
//   logic         the other modules at the engine's root: filters, plans, the runner …
//   contract      `connectors/connector.ts`, `capabilities.ts`: what a connector is
//   client        `api-client/`: the requests to the local API service
//   records       `records.ts`, `run-records.ts`, and the leaf helpers the client needs
//                 (`page-turns.ts`, `shell-bridge.ts`, `schedule-times.ts`)
//
// and no modules import each other in a cycle (type-only imports count). `test-support/` may import
// anything; no product module imports it.
import { readFileSync } from "node:fs";
import { relative } from "node:path";
import { describe, expect, it } from "vitest";
import { cyclesOf, importGraph, productFiles } from "./test-support/import-graph.ts";

const engine = import.meta.dirname;
const records = new Set(["records.ts", "run-records.ts", "page-turns.ts", "shell-bridge.ts", "schedule-times.ts"]);
const contract = new Set(["connectors/connector.ts", "connectors/capabilities.ts"]);
const floors = ["records", "client", "contract", "logic", "connectors", "index"];

/** The room of a module (its path inside the engine). */
function roomOf(path: string): string {
  if (path === "index.ts") return "index";
  if (records.has(path)) return "records";
  if (contract.has(path)) return "contract";
  if (path.startsWith("api-client/")) return "client";
  if (path.startsWith("connectors/")) return "connectors";
  if (path.startsWith("test-support/")) return "test-support";
  return "logic";
}

/** Why the engine module at `from` may not import `target` (both paths inside the engine), or undefined. */
function breach(from: string, target: string): string | undefined {
  const [room, targetRoom] = [roomOf(from), roomOf(target)];
  if (room === "test-support") return undefined;
  if (targetRoom === "test-support") return "test helpers are for tests";
  if (room === targetRoom) return undefined;
  return floors.indexOf(targetRoom) < floors.indexOf(room) ? undefined : `the ${room} may not import the ${targetRoom}`;
}

describe("engine boundaries", () => {
  it("imports neither the UI library nor the views", () => {
    const offenders = productFiles(engine).filter((path) =>
      /from\s+["'](?:preact|@preact\/|lucide-preact|[./]+\/views\/)/.test(readFileSync(path, "utf8")),
    );
    expect(offenders.map((path) => relative(engine, path))).toEqual([]);
  });

  it("keeps every import to the rooms below, with no cycle among its modules", () => {
    const graph = importGraph(engine);
    const breaches = [...graph].flatMap(([from, targets]) =>
      targets.flatMap((target) => {
        const why = breach(from, target);
        return why ? [`${from} -> ${target}: ${why}`] : [];
      }),
    );
    expect(breaches).toEqual([]);
    expect(cyclesOf(graph)).toEqual([]);
  });

  it.each([
    ["api-client/types.ts", "connectors/connector.ts", "the client may not import the contract"],
    ["api-client/endpoints.ts", "plan.ts", "the client may not import the logic"],
    ["records.ts", "api-client/types.ts", "the records may not import the client"],
    ["connectors/connector.ts", "reddit-items.ts", "the contract may not import the logic"],
    ["runner.ts", "connectors/reddit-connector.ts", "the logic may not import the connectors"],
    ["plan.ts", "index.ts", "the logic may not import the index"],
    ["plan.ts", "test-support/fixtures.ts", "test helpers are for tests"],
  ])("%s -> %s is refused: %s", (from, target, why) => {
    expect(breach(from, target)).toBe(why);
  });

  it.each([
    ["connectors/reddit-connector.ts", "reddit-items.ts"],
    ["runner.ts", "connectors/connector.ts"],
    ["connectors/connector.ts", "api-client/types.ts"],
    ["api-client/sliced-json.ts", "page-turns.ts"],
    ["index.ts", "connectors/mock-connector.ts"],
  ])("%s -> %s is allowed", (from, target) => {
    expect(breach(from, target)).toBeUndefined();
  });
});
