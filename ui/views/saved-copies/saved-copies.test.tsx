// @vitest-environment happy-dom
// @vitest-environment-options {"settings":{"fetch":{"disableSameOriginPolicy":true}}}
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { ArchiveRecord, CleanupAction, LogEntry } from "../../engine/index.ts";
import { startLocalApiServer } from "../../engine/test-support/local-api-server.ts";
import type { LocalApiTestServer } from "../../engine/test-support/local-api-server.ts";
import { resetStore, store } from "../state/store.ts";
import { mergeJobLogs } from "../state/history-merge.ts";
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
      body: {
        records: [
          copy("t1_a", "edit"),
          copy("t1_b", "edit", { accountId: "reddit:alice" }),
          copy("m1", "delete", { service: "discord" }),
        ],
      },
    });
    server.route("GET", "/api/job-logs", { body: { logs: entries("job", 2) } });
    store.logs.value = [...entries("manual-log", 1), ...entries("run-log", 1)];
    await loadLocalHistory();
    expect(store.savedCopies.value.map((record) => record.item.id)).toEqual(["t1_a"]);
    expect(store.logs.value.map((entry) => entry.id)).toEqual(["job-0", "job-1", "manual-log-0"]);
    expect(server.requests.map((request) => request.url).sort()).toEqual([
      "/api/archive?limit=200",
      "/api/job-logs?limit=100",
    ]);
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

  // The service's /api/archive over `copies`: newest first as given, pages by cursor, and a
  // search that keeps the copies holding every word (the service's index does the real one).
  function serve(copies: ArchiveRecord[]) {
    server.route("GET", "/api/archive", (request) => {
      const query = new URL(request.url, "http://service").searchParams;
      const words = (query.get("q") ?? "")
        .toLowerCase()
        .split(/[^\p{L}\p{N}]+/u)
        .filter(Boolean);
      const text = (r: ArchiveRecord) =>
        [
          r.item.service,
          r.action,
          r.action === "editDelete" ? "replace delete" : "",
          r.item.title,
          r.item.body,
          r.item.location,
        ]
          .join(" ")
          .toLowerCase();
      const found = copies.filter((r) => words.every((w) => text(r).includes(w)));
      const start = Number(query.get("cursor") ?? 0);
      const limit = Number(query.get("limit"));
      const page = found.slice(start, start + limit);
      const more = start + limit < found.length;
      const body: Record<string, unknown> = { records: page, nextCursor: more ? String(start + limit) : null };
      if (query.get("total") === "1") body["total"] = copies.length;
      return { body };
    });
  }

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

  it("shows each copy with its service, item, action and day", async () => {
    serve(records);
    render(<SavedCopiesScreen />);
    await screen.findByText("3 copies shown from 3 saved copies.");
    expect(rows()).toEqual([
      "RedditMy old phoner/privacy - My old phone: Body of t3_aOpen on RedditReplace + deleteJun 19, 2026",
      "RedditA picture of my catr/pics - A picture of my catSave copiesJun 19, 2026",
      "RedditAnother commentr/AskReddit - Another commentReplace + deleteJun 19, 2026",
    ]);
    expect(server.requests[0]?.url).toBe("/api/archive?limit=50&account=reddit-live%3A&total=1");
  });

  it.each([
    ["REPLACE + Delete", ["t3_a", "t1_c"]],
    ["  privacy ", ["t3_a"]],
    ["cat", ["t1_b"]],
    ["reddit", ["t3_a", "t1_b", "t1_c"]],
  ])("asks the service to find %j", async (query, ids) => {
    serve(records);
    render(<SavedCopiesScreen />);
    await screen.findByText("3 copies shown from 3 saved copies.");
    search(query);
    const asked = `q=${encodeURIComponent(query.trim()).replace(/%20/g, "+")}`;
    await waitFor(() => expect(server.requests.at(-1)?.url).toContain(asked));
    await screen.findByText(`${ids.length} ${ids.length === 1 ? "copy" : "copies"} shown from 3 saved copies.`);
    await waitFor(() => expect(rows()).toHaveLength(ids.length));
  });

  it("pages through many copies without holding them all", async () => {
    const many = Array.from({ length: 120 }, (_, i) => copy(`t1_${i}`, "archive", { body: `Comment number ${i}` }));
    serve(many);
    render(<SavedCopiesScreen />);
    await screen.findByText("50 copies shown from 120 saved copies.");
    expect(screen.getByText("Copies 1–50")).toBeTruthy();
    const newer = screen.getByRole("button", { name: "Newer" }) as HTMLButtonElement;
    expect(newer.disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Older" }));
    await screen.findByText("Copies 51–100");
    fireEvent.click(screen.getByRole("button", { name: "Older" }));
    await screen.findByText("Copies 101–120");
    expect(rows()).toHaveLength(20);
    expect((screen.getByRole("button", { name: "Older" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Newer" }));
    await screen.findByText("Copies 51–100");
    expect(rows()[0]).toContain("Comment number 50");
  });

  it("says why the table is empty", async () => {
    serve([]);
    render(<SavedCopiesScreen />);
    await screen.findByText("0 copies shown from 0 saved copies.");
    expect(rows()).toEqual(["No saved copies yet."]);
    cleanup();
    serve([records[0] as ArchiveRecord]);
    render(<SavedCopiesScreen />);
    await screen.findByText("1 copy shown from 1 saved copy.");
    search("nothing like this");
    await screen.findByText("No saved copies match the current search.");
  });

  it("lists the activity log newest first and keeps diagnostics folded away", () => {
    store.logs.value = [
      { id: "manual-log-2", time: "10:02", level: "warning", message: "Cleanup paused with 6 items left." },
      { id: "run-log-1", time: "10:01", level: "success", message: "Deleted t1_1 on Reddit" },
    ];
    store.diagnostics.value = [
      { id: "diagnostic-1", time: "10:00", level: "info", title: "Cleanup started", detail: "{}" },
    ];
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
