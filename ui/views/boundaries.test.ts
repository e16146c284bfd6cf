// Which room of the views may import which, so that the page's dependencies point one way:
//
// | room                                              | may import                                                        |
// |---------------------------------------------------|-------------------------------------------------------------------|
// | `main.tsx`                                        | anything: it puts the page together and lists its start tasks     |
// | `frame/` (the frame that draws the screens)       | `state/`, the screens, the engine                                 |
// | a screen (`accounts/`, `editor/`, `run-display/`, | its own folder, `state/`, the engine, and the shared parts below  |
// |   `run-report/`, `saved-copies/`)                 |                                                                   |
// | `state/` (the store, words, start-up, `run/`)     | `state/`, the engine, `@preact/signals`; nothing that draws       |
// | `test-support/`                                   | anything; product files never import it                           |
//
// Shared parts, the only modules a screen may take from another screen or from the frame:
// `accounts/SignInButton.tsx`, `accounts/status-words.ts`, `editor/editor-values.ts`,
// `editor/keep-state.ts`, `editor/KeepToggle.tsx`, `run-display/RunStatusBox.tsx`, `run-display/RunReport.tsx`,
// `run-display/ProgressBar.tsx`, `frame/ServiceNotice.tsx`, `frame/use-dismiss.ts`, `frame/icons.tsx`.
//
// Everywhere the engine is reached only through `engine/index.ts`. Tests may import anything.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { describe, expect, it } from "vitest";

const views = import.meta.dirname;
const screens = ["accounts", "editor", "run-display", "run-report", "saved-copies"];
const sharedParts = new Set([
  "accounts/SignInButton.tsx",
  "accounts/status-words.ts",
  "editor/editor-values.ts",
  "editor/keep-state.ts",
  "editor/KeepToggle.tsx",
  "run-display/RunStatusBox.tsx",
  "run-display/RunReport.tsx",
  "run-display/ProgressBar.tsx",
  "frame/ServiceNotice.tsx",
  "frame/use-dismiss.ts",
  "frame/icons.tsx",
]);
const drawingLibraries = /^(?:preact(?:\/.*)?|lucide-preact)$/;

function productFiles(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return productFiles(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

/** The specifiers of a file's imports and re-exports. */
function importsOf(path: string): string[] {
  const text = readFileSync(path, "utf8");
  return [...text.matchAll(/\b(?:from|import)\s*\(?\s*["']([^"']+)["']/g)].map((match) => match[1] ?? "");
}

/** The room of a path inside the views: "main", "frame", "state", "test-support" or a screen's folder. */
function roomOf(pathInViews: string): string {
  if (pathInViews === "main.tsx") return "main";
  return pathInViews.split("/")[0] ?? "";
}

/** Why `from` may not import `specifier`, or undefined when it may. */
function breach(from: string, specifier: string): string | undefined {
  const room = roomOf(from);
  if (!specifier.startsWith(".")) {
    if (room === "state" && drawingLibraries.test(specifier)) return "state/ draws nothing";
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
  if (targetRoom === "state") return undefined;
  if (room === "state") return "state/ imports neither the frame nor the screens";
  if (room === "frame") return undefined;
  if (screens.includes(room)) return sharedParts.has(target) ? undefined : "not a shared part";
  return "an unknown room";
}

describe("views boundaries", () => {
  it("every import of a product file keeps to its room's table", () => {
    const breaches = productFiles(views)
      .map((path) => relative(views, path))
      .filter((from) => roomOf(from) !== "test-support")
      .flatMap((from) =>
        importsOf(join(views, from)).flatMap((specifier) => {
          const why = breach(from, specifier);
          return why ? [`${from} -> ${specifier}: ${why}`] : [];
        }),
      );
    expect(breaches).toEqual([]);
  });

  it("the check sees a breach where there is one", () => {
    expect(breach("state/store.ts", "../frame/Frame.tsx")).toBeDefined();
    expect(breach("state/run/run-controller.ts", "../../editor/item-link.ts")).toBeDefined();
    expect(breach("state/labels.ts", "preact/hooks")).toBeDefined();
    expect(breach("editor/RunButton.tsx", "../saved-copies/RestoreButton.tsx")).toBeDefined();
    expect(breach("editor/RunButton.tsx", "../../engine/runner.ts")).toBeDefined();
    expect(breach("accounts/connection.ts", "../test-support/page-test-kit.ts")).toBeDefined();
    expect(breach("editor/CleanupEditor.tsx", "../run-display/RunStatusBox.tsx")).toBeUndefined();
    expect(breach("frame/Frame.tsx", "../accounts/AccountsScreen.tsx")).toBeUndefined();
  });
});
