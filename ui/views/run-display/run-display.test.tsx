// @vitest-environment happy-dom
import { clockText } from "../state/run/run-minder.ts";
import { redditWaitUntil } from "../state/run/run-signals.ts";
import { cleanup, fireEvent, render, screen, within } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { makeItem } from "../../engine/test-support/fixtures.ts";
import { resetStore, store } from "../state/store.ts";
import { reportOutcome, reportRunId } from "../state/run-report.ts";
import type { RunStatus } from "../state/run-types.ts";
import { RunStatusBox } from "./RunStatusBox.tsx";
import { WorkPanel } from "./WorkPanel.tsx";

const alice = {
  id: "reddit-live:alice",
  service: "reddit" as const,
  username: "alice",
  displayName: "Alice",
  status: "connected",
  archivedCount: 0,
  deletedCount: 0,
};

function show(status: Partial<RunStatus>) {
  store.runStatus.value = { phase: "running", mode: "apply", message: "", completed: 0, total: 0, ...status };
  render(
    <>
      <RunStatusBox />
      <WorkPanel />
    </>,
  );
}

function box() {
  return within(screen.getByRole("region", { name: "Cleanup run" }));
}

function panel() {
  return within(screen.getByRole("region", { name: "Cleanup activity" }));
}

function bars(): string[] {
  return screen.getAllByRole("progressbar").map((bar) => bar.getAttribute("aria-valuenow") ?? "");
}

function buttons(): string[] {
  return box()
    .queryAllByRole("button")
    .map((button) => button.textContent ?? "");
}

beforeEach(() => resetStore());
afterEach(() => cleanup());

describe("the run status box", () => {
  it.each([
    ["working while planning", { phase: "planning", total: 0 }, "35", "apply"],
    ["done without a total", { phase: "done", total: 0 }, "100", "apply"],
    ["half way", { phase: "running", completed: 3, total: 6 }, "50", "3/6"],
    ["past the total", { phase: "running", completed: 12, total: 10 }, "100", "12/10"],
  ] as const)("fills its bar %s", (_case, status, percent, countText) => {
    show(status);
    expect(bars()[0]).toBe(percent);
    expect(box().getByText(countText)).toBeTruthy();
  });

  it.each([
    ["a paused run", { phase: "paused" }, ["Resume", "Stop"]],
    ["a working preview", { phase: "running", mode: "preview" }, ["Stop"]],
    ["a working live run", { phase: "running", mode: "apply" }, ["Pause", "Stop"]],
    ["a live run asked to pause", { phase: "running", mode: "apply", pauseRequested: true }, ["Stop"]],
    ["a finished run", { phase: "done" }, []],
  ] as const)("offers the buttons of %s", (_case, status, expected) => {
    show(status);
    expect(buttons()).toEqual(expected);
  });

  it("names the pending pause among its counters", () => {
    show({ phase: "running", completed: 4, total: 10, remaining: 6, pauseRequested: true, itemsPerSecond: 1.234 });
    const counters = within(box().getByRole("group", { name: "Cleanup run statistics" }));
    expect(counters.getByText("4 done")).toBeTruthy();
    expect(counters.getByText("6 left")).toBeTruthy();
    expect(counters.getByText("1.23 items/sec")).toBeTruthy();
    expect(counters.getByText("Pausing after current item")).toBeTruthy();
  });

  // A ledger run resumes from its own items, so a press while the history loads is not lost.
  it("keeps Resume usable while the account's history loads", () => {
    store.allAccounts.value = [alice];
    store.job.value = { ...store.job.value, filters: { ...store.job.value.filters, accountId: alice.id } };
    store.loading.value = true;
    show({ phase: "paused", completed: 4, total: 10 });
    expect((box().getByRole("button", { name: "Resume" }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("shows at most eight current items, newest first", () => {
    store.queueItems.value = Array.from({ length: 9 }, (_, index) => ({
      id: `q${index}`,
      itemRemoteId: `t1_${index}`,
      label: `Finished comment ${index}`,
      meta: "r/privacy",
      content: index === 0 ? "" : "Some text",
      status: "done" as const,
    }));
    show({ phase: "running", total: 9 });
    const list = screen.getByRole("list", { name: "Current item activity" });
    expect(list.id).toBe("activity-queue");
    expect(list.getAttribute("aria-live")).toBe("polite");
    expect(within(list).getAllByRole("listitem")).toHaveLength(8);
    expect(within(list).getAllByRole("listitem")[0]?.textContent).toBe("Finished comment 0r/privacy");
    expect(screen.getByRole("button", { name: "Back to top of activity" })).toBeTruthy();
  });

  it("lets a finished preview's rows keep an item with their switch, and clean it again", () => {
    store.items.value = [makeItem({ id: "local-a", remoteId: "t1_a" }), makeItem({ id: "local-b", remoteId: "t1_b" })];
    store.queueItems.value = [
      { id: "q-b", itemRemoteId: "t1_b", label: "Would delete comment", meta: "r/pics", content: "", status: "done" },
      {
        id: "q-a",
        itemRemoteId: "t1_a",
        label: "Would delete comment",
        meta: "r/privacy",
        content: "",
        status: "done",
      },
      { id: "q-run", label: "Preview started", meta: "2 items", content: "", status: "done" },
    ];
    show({ phase: "done", mode: "preview", message: "Preview ready.", completed: 2, total: 2 });
    const list = within(screen.getByRole("list", { name: "Current item activity" }));
    const switches = () => list.getAllByRole("button", { name: /^(Kept|Will be cleaned)$/ });
    expect(switches().map((toggle) => toggle.textContent)).toEqual(["Will be cleaned", "Will be cleaned"]);
    fireEvent.click(switches()[1]!);
    expect(store.job.value.keep?.itemIds).toEqual(["local-a"]);
    expect(switches().map((toggle) => [toggle.textContent, toggle.getAttribute("aria-pressed")])).toEqual([
      ["Will be cleaned", "false"],
      ["Kept", "true"],
    ]);
    fireEvent.click(switches()[1]!);
    expect(store.job.value.keep?.itemIds).toEqual([]);

    // The rows of a live run stand for items already changed: nothing to keep there.
    cleanup();
    show({ phase: "done", mode: "apply", message: "Cleanup finished.", completed: 2, total: 2 });
    expect(screen.queryAllByRole("button", { name: "Will be cleaned" })).toEqual([]);
  });

  it("is absent while no run exists", () => {
    show({ phase: "idle" });
    expect(screen.queryByRole("region", { name: "Cleanup run" })).toBeNull();
  });
});

describe("the work panel", () => {
  it.each([
    ["planning a preview", { phase: "planning", mode: "preview" }, "Building preview", "Previewing Alice."],
    ["running", { phase: "running" }, "Tidora at work", "Applying changes to Alice."],
    ["paused", { phase: "paused", completed: 4, total: 10 }, "Cleanup paused", "6 items left."],
    [
      "waiting",
      { phase: "paused", completed: 4, total: 10, resumesByItself: true },
      "Tidora is waiting",
      "6 items left; it goes on by itself.",
    ],
    ["done", { phase: "done", completed: 10, total: 10 }, "Last run finished", "10 of 10 items finished."],
    [
      "a finished preview",
      { phase: "done", mode: "preview", completed: 32, total: 32 },
      "Preview finished",
      "32 of 32 items checked; nothing was changed.",
    ],
    [
      "failed",
      { phase: "error", message: "Reddit is not answering." },
      "Cleanup needs attention",
      "Reddit is not answering.",
    ],
    ["idle", { phase: "idle" }, "Ready when you are", "No cleanup is running."],
  ] as const)("reads as %s", (_case, status, title, subtitle) => {
    store.allAccounts.value = [alice];
    store.job.value = { ...store.job.value, filters: { ...store.job.value.filters, accountId: alice.id } };
    show(status);
    expect(panel().getByRole("heading", { name: title })).toBeTruthy();
    expect(panel().getByRole("img", { name: title })).toBeTruthy();
    expect(panel().getAllByText(subtitle).length).toBeGreaterThan(0);
  });

  it("names no account when none is selected", () => {
    show({ phase: "running" });
    expect(panel().getByText("Applying changes to the selected account.")).toBeTruthy();
    expect(panel().getByText("Working on selected items.")).toBeTruthy();
  });

  it.each([
    ["a preview", { mode: "preview" }, "edit", "3 / 4 checked"],
    ["a delete", { mode: "apply" }, "delete", "3 / 4 deleted"],
    ["saving copies", { mode: "apply" }, "archive", "3 / 4 saved"],
    ["replace + delete", { mode: "apply" }, "editDelete", "3 / 4 changed"],
  ] as const)("counts the items of %s", (_case, status, action, text) => {
    store.job.value = { ...store.job.value, action };
    show({ phase: "running", completed: 3, total: 4, ...status });
    expect(panel().getByText(text)).toBeTruthy();
  });

  it("holds an overshooting count to the total and rounds the pace to one decimal", () => {
    show({ phase: "running", completed: 12, total: 10, itemsPerSecond: 1.234 });
    expect(panel().getByText("10 / 10 changed")).toBeTruthy();
    expect(panel().getByText("1.2 items/sec")).toBeTruthy();
    expect(bars()).toEqual(["100", "100"]);
  });

  it("rests the broom unless a run is working", () => {
    show({ phase: "paused" });
    const broom = document.querySelector(".broom-illustration");
    expect(broom?.getAttribute("class")).toContain("is-still");
    expect(panel().getByText("0.0 items/sec")).toBeTruthy();
    cleanup();
    show({ phase: "saving" });
    expect(document.querySelector(".broom-illustration")?.getAttribute("class")).toContain("is-working");
  });
});

describe("a finished live run's result", () => {
  const result = { runId: 7, saved: 0, replaced: 2, deleted: 30, skipped: 12, failed: 1, tookMs: 180_000 };

  it("stays in both places with its counts, time taken and a way to the report, until dismissed", () => {
    show({ phase: "done", message: "Cleanup finished.", completed: 45, total: 45, result });
    for (const place of [box(), panel()]) {
      expect(place.getByText("30 deleted · 2 replaced · 1 failed")).toBeTruthy();
      expect(place.getByText("took 3 min")).toBeTruthy();
      expect(place.getByRole("button", { name: "Run report" })).toBeTruthy();
    }
    // Both lead to that run's own report, the skipped count to its skipped items.
    fireEvent.click(box().getByRole("button", { name: "12 skipped: see why" }));
    expect([store.activeView.value, reportRunId.value, reportOutcome.value]).toEqual(["report", 7, "skipped"]);
    fireEvent.click(panel().getByRole("button", { name: "Run report" }));
    expect([store.activeView.value, reportRunId.value, reportOutcome.value]).toEqual(["report", 7, "all"]);

    fireEvent.click(box().getByRole("button", { name: "Dismiss the run's result" }));
    expect(store.runStatus.value.phase).toBe("idle");
    expect(screen.queryByText("30 deleted · 2 replaced · 1 failed")).toBeNull();
  });

  it("shows the time left and the expected end while a live run works, Reddit's wait included", () => {
    store.job.value = { ...store.job.value, action: "delete" };
    show({ phase: "running", completed: 400, total: 10_000, remaining: 9_600, itemsPerSecond: 1 });
    expect(box().getByText("about 2 h 40 min left")).toBeTruthy();
    expect(panel().getByText("about 2 h 40 min left")).toBeTruthy();
    const end = clockText(Date.now() + 9_600_000);
    expect(box().getByText(`ends about ${end}`)).toBeTruthy();

    // Reddit asked for ten minutes: the line names the wait and the time left counts it.
    const until = Date.now() + 10 * 60_000;
    redditWaitUntil.value = until;
    cleanup();
    show({ phase: "running", completed: 400, total: 10_000, remaining: 9_600, itemsPerSecond: 1 });
    try {
      expect(box().getByText(`Reddit asked Tidora to wait until ${clockText(until)}.`)).toBeTruthy();
      expect(box().getByText("about 2 h 50 min left")).toBeTruthy();
    } finally {
      redditWaitUntil.value = undefined;
    }
  });
});
