// @vitest-environment happy-dom
// @vitest-environment-options {"settings":{"fetch":{"disableSameOriginPolicy":true}}}
import { cleanup, fireEvent, render, screen, within } from "@testing-library/preact";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { ArchiveRecord, CleanupAction, LogEntry } from "../../engine/index.ts";
import { startLocalApiServer } from "../../engine/test-support/local-api-server.ts";
import type { LocalApiTestServer } from "../../engine/test-support/local-api-server.ts";
import { resetStore, store } from "../frame/store.ts";
import { mergeJobLogs } from "./history-merge.ts";
import { loadLocalHistory } from "./load-local-history.ts";
import { SavedCopiesScreen } from "./SavedCopiesScreen.tsx";

function copy(id: string, action: CleanupAction, item: Partial<ArchiveRecord["item"]> = {}): ArchiveRecord {
  return {
    id: `archive-job-local-001-${id}`,
    jobId: "job-local-001",
    action,
    archivedAt: "2026-06-19T15:30:00.000Z",
    item: {
      id,
      remoteId: id,
      service: "reddit",
      accountId: "reddit-live:alice",
      type: "comment",
      body: `Body of ${id}`,
      location: "r/pics",
      createdAt: "2026-06-01T12:00:00.000Z",
      ...item,
    },
  };
}

function entries(prefix: string, count: number): LogEntry[] {
  return Array.from({ length: count }, (_, index) => ({
    id: `${prefix}-${index}`,
    time: "09:05",
    level: "info" as const,
    message: `${prefix} ${index}`,
  }));
}

let server: LocalApiTestServer;
beforeAll(async () => {
  server = await startLocalApiServer();
});
afterAll(() => server.close());
beforeEach(() => {
  server.reset();
  resetStore();
});
afterEach(() => cleanup());

describe("merging job logs", () => {
  it("keeps the service's logs, then the 20 newest manual entries, cut to 100", () => {
    const current = [...entries("manual-log", 30), ...entries("run-log", 5)];
    const merged = mergeJobLogs(entries("job", 90), current);
    expect(merged).toHaveLength(100);
    expect(merged.slice(0, 90).map((entry) => entry.id)).toEqual(entries("job", 90).map((entry) => entry.id));
    expect(merged.slice(90).map((entry) => entry.id)).toEqual(entries("manual-log", 10).map((entry) => entry.id));
  });
});

describe("loading local history at start", () => {
  it("lists only the copies of signed-in Reddit accounts and merges the job logs", async () => {
    server.route("GET", "/api/archive", {
      body: { records: [copy("t1_a", "edit"), copy("t1_b", "edit", { accountId: "reddit:alice" }), copy("m1", "delete", { service: "discord" })] },
    });
    server.route("GET", "/api/job-logs", { body: { logs: entries("job", 2) } });
    store.logs.value = [...entries("manual-log", 1), ...entries("run-log", 1)];
    await loadLocalHistory();
    expect(store.savedCopies.value.map((record) => record.item.id)).toEqual(["t1_a"]);
    expect(store.logs.value.map((entry) => entry.id)).toEqual(["job-0", "job-1", "manual-log-0"]);
    expect(server.requests.map((request) => request.url).sort()).toEqual(["/api/archive?limit=200", "/api/job-logs?limit=100"]);
  });

  it("keeps every manual entry when the service has no job logs", async () => {
    server.route("GET", "/api/archive", { body: { records: [] } });
    server.route("GET", "/api/job-logs", { body: { logs: [] } });
    store.logs.value = entries("manual-log", 25);
    await loadLocalHistory();
    expect(store.logs.value).toHaveLength(25);
  });

  it("changes nothing when either request fails", async () => {
    server.route("GET", "/api/archive", { body: { records: [copy("t1_a", "edit")] } });
    server.route("GET", "/api/job-logs", { status: 500, body: { error: "database is locked" } });
    store.logs.value = entries("manual-log", 2);
    await loadLocalHistory();
    expect(store.savedCopies.value).toEqual([]);
    expect(store.logs.value).toHaveLength(2);
  });
});

describe("the Saved Copies screen", () => {
  const records = [
    copy("t3_a", "editDelete", { type: "post", title: "My old phone", location: "r/privacy" }),
    copy("t1_b", "archive", { body: "A picture    of my\ncat" }),
    copy("t1_c", "editDelete", { body: "Another comment", location: "r/AskReddit" }),
  ];

  function rows(): string[] {
    const table = screen.getByRole("table");
    return within(table)
      .getAllByRole("row")
      .slice(1)
      .map((row) => row.textContent ?? "");
  }

  function search(text: string) {
    fireEvent.input(screen.getByRole("searchbox", { name: "Search saved copies" }), { target: { value: text } });
  }

  it("shows each copy with its service, item, action and day", () => {
    store.savedCopies.value = records;
    render(<SavedCopiesScreen />);
    expect(screen.getByText("3 copies shown from 3 saved copies.")).toBeTruthy();
    expect(rows()).toEqual([
      "RedditMy old phoner/privacy - My old phone: Body of t3_aOpen on RedditReplace + deleteJun 19, 2026",
      "RedditA picture of my catr/pics - A picture of my catSave copiesJun 19, 2026",
      "RedditAnother commentr/AskReddit - Another commentReplace + deleteJun 19, 2026",
    ]);
  });

  it.each([
    ["REPLACE + Delete", ["t3_a", "t1_c"]],
    ["  privacy ", ["t3_a"]],
    ["cat", ["t1_b"]],
    ["reddit", ["t3_a", "t1_b", "t1_c"]],
  ])("finds %j", (query, ids) => {
    store.savedCopies.value = records;
    render(<SavedCopiesScreen />);
    search(query);
    expect(rows()).toHaveLength(ids.length);
    expect(screen.getByText(`${ids.length} ${ids.length === 1 ? "copy" : "copies"} shown from 3 saved copies.`)).toBeTruthy();
  });

  it("says why the table is empty", () => {
    render(<SavedCopiesScreen />);
    expect(rows()).toEqual(["No saved copies yet."]);
    cleanup();
    store.savedCopies.value = [records[0] as ArchiveRecord];
    render(<SavedCopiesScreen />);
    expect(screen.getByText("1 copy shown from 1 saved copy.")).toBeTruthy();
    search("nothing like this");
    expect(rows()).toEqual(["No saved copies match the current search."]);
  });

  it("lists the activity log newest first and keeps diagnostics folded away", () => {
    store.logs.value = [
      { id: "manual-log-2", time: "10:02", level: "warning", message: "Cleanup paused with 6 items left." },
      { id: "run-log-1", time: "10:01", level: "success", message: "Deleted t1_1 on Reddit" },
    ];
    store.diagnostics.value = [{ id: "diagnostic-1", time: "10:00", level: "info", title: "Cleanup started", detail: "{}" }];
    render(<SavedCopiesScreen />);
    const log = within(screen.getByRole("list", { name: "Activity log entries" }));
    expect(log.getAllByRole("listitem").map((item) => item.textContent)).toEqual([
      "10:02Cleanup paused with 6 items left.",
      "10:01Deleted t1_1 on Reddit",
    ]);
    expect(log.getByRole("img", { name: "warning" })).toBeTruthy();
    const details = screen.getByText("Run diagnostics (1)").closest("details");
    expect(details?.open).toBe(false);
  });
});
