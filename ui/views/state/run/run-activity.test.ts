import { afterEach, describe, expect, it } from "vitest";
import { resetStore, store } from "../store.ts";
import { runActivityOf, tellShellRunActivity } from "./run-activity.ts";
import type { RunStatus } from "../run-types.ts";

describe("telling the shell a run's activity", () => {
  afterEach(() => {
    globalThis.__TIDORA_BRIDGE__ = undefined;
    resetStore();
  });

  it("tells each change between a working live run and everything else, once", () => {
    const told: unknown[] = [];
    globalThis.__TIDORA_BRIDGE__ = {
      invoke: (name, args) => {
        told.push([name, args]);
        return Promise.reject("Command set_run_activity not found");
      },
    };
    const stop = tellShellRunActivity();
    const show = (phase: RunStatus["phase"], mode: RunStatus["mode"] = "apply") =>
      (store.runStatus.value = { ...store.runStatus.value, phase, mode });
    show("running", "preview");
    show("done", "preview");
    show("planning");
    show("running");
    show("saving");
    show("paused");
    show("running");
    show("error");
    stop();
    show("running");
    expect(told.map((call) => (call as [string, { state: string }])[1].state)).toEqual([
      "idle",
      "working",
      "idle",
      "working",
      "idle",
    ]);
    expect(told.every((call) => (call as [string])[0] === "set_run_activity")).toBe(true);
  });

  it("counts a live run waiting out an outage as working, and one waiting for a new sign-in as idle", () => {
    const paused: RunStatus = { ...store.runStatus.value, phase: "paused", mode: "apply" };
    const cases: [Partial<RunStatus>, string][] = [
      [{}, "idle"],
      [{ resumesByItself: true }, "working"],
      [{ resumesByItself: true, waitsForPerson: true }, "idle"],
      [{ resumesByItself: true, mode: "preview" }, "idle"],
    ];
    for (const [change, activity] of cases) expect(runActivityOf({ ...paused, ...change })).toBe(activity);
  });
});
