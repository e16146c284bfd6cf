// Which room of the views may import which, so that the page's dependencies point one way:
//
// | room                                              | may import                                                     |
// |---------------------------------------------------|----------------------------------------------------------------|
// | `main.tsx`                                        | anything: it puts the page together and lists its start tasks  |
// | `frame/` (the roof: the frame and what it shows)  | the screens, `kit/`, `state/`, the engine                      |
// | a screen (`accounts/`, `editor/`, `run-display/`, | its own folder, `kit/`, `state/`, the engine; never another    |
// |   `run-report/`, `saved-copies/`)                 |   screen (the frame hands one screen's part to another)        |
// | `kit/` (drawing pieces every screen may use)      | `kit/`, `state/`, the engine                                   |
// | `state/` (the store, words, derived values)       | `state/`, the engine, `@preact/signals`; nothing that draws    |
// | `state/run/` (the run session)                    | `state/run/`, `state/`, the engine                             |
// | `state/verify/` (the read-back followed)          | `state/verify/`, `state/run/`, `state/`, the engine            |
// | `state/schedules/` (schedules and their runs)     | `state/schedules/`, `state/run/`, `state/verify/`, `state/`,   |
// |                                                   |   the engine                                                   |
// | `test-support/`                                   | anything; product files never import it                        |
//
// Everywhere the engine is reached only through `engine/index.ts`, and no files or folders import
// each other in a cycle (type-only imports count). Tests may import anything.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, relative, resolve } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { cyclesOf, folderGraph, importGraph, importsOf, productFiles } from "../engine/test-support/import-graph.ts";

const views = import.meta.dirname;
const screens = ["accounts", "editor", "run-display", "run-report", "saved-copies"];
const drawingLibraries = /^(?:preact(?:\/.*)?|lucide-preact)$/;
/** The rooms each room may import besides its own; the engine's index is open to all. */
const mayImport: Record<string, string[]> = {
  frame: [...screens, "kit", "state", "state/run", "state/verify", "state/schedules"],
  ...Object.fromEntries(
    screens.map((screen) => [screen, ["kit", "state", "state/run", "state/verify", "state/schedules"]]),
  ),
  kit: ["state", "state/run", "state/verify"],
  state: [],
  "state/run": ["state"],
  "state/verify": ["state", "state/run"],
  "state/schedules": ["state", "state/run", "state/verify"],
};

/** The room of a path inside the views: "main", "frame", "kit", "state", "state/run", a screen's folder, … */
function roomOf(pathInViews: string): string {
  if (pathInViews === "main.tsx") return "main";
  const [top = "", sub] = pathInViews.split("/");
  if (
    top === "state" &&
    (sub === "run" || sub === "verify" || sub === "schedules") &&
    pathInViews.split("/").length > 2
  )
    return `state/${sub}`;
  return top;
}

const isState = (room: string) => room === "state" || room.startsWith("state/");

/** Why the file at `from` (a path inside the views) may not import `specifier`, or undefined when it may. */
function breach(from: string, specifier: string): string | undefined {
  const room = roomOf(from);
  if (!specifier.startsWith(".")) {
    if (isState(room) && drawingLibraries.test(specifier)) return "state/ draws nothing";
    return undefined;
  }
  const target = relative(views, resolve(dirname(join(views, from)), specifier));
  if (target.startsWith("..")) {
    return target === "../engine/index.ts" ? undefined : "the engine only through engine/index.ts";
  }
  const targetRoom = roomOf(target);
  if (targetRoom === "test-support") return "test helpers are for tests";
  if (room === "main" || targetRoom === room) return undefined;
  if (targetRoom === "main") return "nothing imports the entry";
  const allowed = mayImport[room];
  if (allowed === undefined) return "an unknown room";
  if (allowed.includes(targetRoom)) return undefined;
  if (screens.includes(room) && screens.includes(targetRoom)) return "a screen never imports another screen";
  return `${room}/ may not import ${targetRoom}/`;
}

/** Every breach of the table among the product files under `root` (the views or a planted copy). */
function breachesUnder(root: string): string[] {
  return productFiles(root)
    .map((path) => relative(root, path))
    .filter((from) => roomOf(from) !== "test-support")
    .flatMap((from) =>
      importsOf(readFileSync(join(root, from), "utf8")).flatMap((specifier) => {
        const why = breach(from, specifier);
        return why ? [`${from} -> ${specifier}: ${why}`] : [];
      }),
    );
}

describe("views boundaries", () => {
  it("every import of a product file keeps to its room's table", () => {
    expect(breachesUnder(views)).toEqual([]);
  });

  it("no files and no folders import each other in a cycle", () => {
    const graph = importGraph(views);
    expect(cyclesOf(graph)).toEqual([]);
    expect(cyclesOf(folderGraph(graph))).toEqual([]);
  });

  it.each([
    ["state/store.ts", "../frame/Frame.tsx", "state/ may not import frame/"],
    ["state/store.ts", "./run/run-control.ts", "state/ may not import state/run/"],
    ["state/run/run-controller.ts", "../verify/check-again.ts", "state/run/ may not import state/verify/"],
    ["state/run/run-controller.ts", "../../editor/item-link.ts", "state/run/ may not import editor/"],
    ["state/labels.ts", "preact/hooks", "state/ draws nothing"],
    ["state/run/run-signals.ts", "lucide-preact", "state/ draws nothing"],
    ["kit/icons.tsx", "../editor/Toggle.tsx", "kit/ may not import editor/"],
    ["kit/ServiceNotice.tsx", "../frame/Frame.tsx", "kit/ may not import frame/"],
    ["editor/CleanupEditor.tsx", "../run-display/RunStatusBox.tsx", "a screen never imports another screen"],
    ["saved-copies/SavedCopiesScreen.tsx", "../run-display/RunReport.tsx", "a screen never imports another screen"],
    ["editor/RunButton.tsx", "../frame/Sidebar.tsx", "editor/ may not import frame/"],
    ["editor/RunButton.tsx", "../../engine/runner.ts", "the engine only through engine/index.ts"],
    ["accounts/AccountsScreen.tsx", "../test-support/page-test-kit.ts", "test helpers are for tests"],
    ["frame/Frame.tsx", "../main.tsx", "nothing imports the entry"],
    ["widgets/Thing.tsx", "../state/store.ts", "an unknown room"],
  ])("%s -> %s is refused: %s", (from, specifier, why) => {
    expect(breach(from, specifier)).toBe(why);
  });

  it.each([
    ["frame/Frame.tsx", "../accounts/AccountsScreen.tsx"],
    ["frame/CleanUpScreen.tsx", "../run-display/RunStatusBox.tsx"],
    ["editor/EditorNotes.tsx", "../kit/SignInButton.tsx"],
    ["run-display/ActivityQueue.tsx", "../state/keep-state.ts"],
    ["kit/KeepToggle.tsx", "../state/editor-values.ts"],
    ["state/verify/check-again.ts", "../run/run-control.ts"],
    ["state/run/run-control.ts", "../store.ts"],
    ["main.tsx", "./frame/Frame.tsx"],
  ])("%s -> %s is allowed", (from, specifier) => {
    expect(breach(from, specifier)).toBeUndefined();
  });

  it("finds cycles of files and of folders, type-only imports included", () => {
    const graph = new Map([
      ["state/run/ledger-part.ts", ["state/run/run-part.ts"]],
      ["state/run/run-part.ts", ["state/run/ledger-part.ts", "state/run-types.ts"]],
      ["state/store.ts", ["state/run-types.ts"]],
      ["state/run-types.ts", []],
    ]);
    expect(cyclesOf(graph)).toEqual([["state/run/ledger-part.ts", "state/run/run-part.ts"]]);
    expect(cyclesOf(folderGraph(graph))).toEqual([]);
    graph.set("state/run-types.ts", ["state/run/run-control.ts"]);
    expect(cyclesOf(folderGraph(graph))).toEqual([["state", "state/run"]]);
    expect(cyclesOf(new Map([["kit/a.ts", ["kit/a.ts"]]]))).toEqual([["kit/a.ts"]]);
  });

  describe("over a planted copy", () => {
    const root = mkdtempSync(join(tmpdir(), "tidora-views-"));
    afterAll(() => rmSync(root, { recursive: true, force: true }));
    const plant = (path: string, text: string) => {
      mkdirSync(dirname(join(root, path)), { recursive: true });
      writeFileSync(join(root, path), text);
    };

    it("reads the offences written in real files", () => {
      plant("kit/Badge.tsx", 'import { x } from "../editor/Toggle.tsx";\nexport const badge = x;\n');
      plant("editor/Toggle.tsx", 'import type { Y } from "./Dial";\nexport const x = 1;\nexport type Z = Y;\n');
      plant("editor/Dial.tsx", 'import type { Z } from "./Toggle.tsx";\nexport type Y = Z;\n');
      plant("state/words.ts", 'import "../kit/Badge.tsx";\nexport const words = await import("preact");\n');
      expect(breachesUnder(root).sort()).toEqual([
        "kit/Badge.tsx -> ../editor/Toggle.tsx: kit/ may not import editor/",
        "state/words.ts -> ../kit/Badge.tsx: state/ may not import kit/",
        "state/words.ts -> preact: state/ draws nothing",
      ]);
      expect(cyclesOf(importGraph(root))).toEqual([["editor/Dial.tsx", "editor/Toggle.tsx"]]);
    });
  });
});
