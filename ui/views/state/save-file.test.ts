// @vitest-environment happy-dom
// A file handed to the desktop shell's save dialog: the sentence at once, then what the shell says.
import { afterEach, describe, expect, it, vi } from "vitest";
import { saveFile, savedNote } from "./save-file.ts";

const shellSays = (detail: object) => document.dispatchEvent(new CustomEvent("tidora-download-ended", { detail }));

describe("saving a file in the desktop shell", () => {
  afterEach(() => {
    delete globalThis.__TIDORA_BRIDGE__;
    vi.restoreAllMocks();
  });

  it("says the dialog decides, then hears where the file went; only the file offered last counts", () => {
    globalThis.__TIDORA_BRIDGE__ = { invoke: async () => null };
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(() => {});
    const heard: string[] = [];
    const note = (ended: Parameters<typeof savedNote>[0]) => heard.push(savedNote(ended, "the report").text);
    expect(saveFile(new Blob(["a"]), "run-1.csv", note)).toBe(
      "run-1.csv is ready: choose where to keep it in the save dialog.",
    );
    saveFile(new Blob(["b"]), "run-1.json", note);
    shellSays({ name: "run-1.csv", path: "/home/me/run-1.csv", saved: true, error: "" });
    shellSays({ name: "run-1.json", path: "", saved: false, error: "cancelled" });
    shellSays({ name: "run-1.json", path: "/x/run-1.json", saved: true, error: "" });
    expect(heard).toEqual(["Nothing was saved: the save dialog was closed. Save again to keep the report."]);
  });

  it.each([
    [{ name: "r.csv", path: "/d/r.csv", saved: true, error: "" }, false, "Saved the report to /d/r.csv."],
    [
      { name: "r.csv", path: "/d/r.csv", saved: false, error: "No space left on device" },
      true,
      "The report could not be saved: No space left on device.",
    ],
  ])("words a shell answer: %o", (ended, error, text) => {
    expect(savedNote(ended, "the report")).toEqual({ error, text });
  });
});
