// A stand-in for the service's run ledger in the view tests, on the tests' local HTTP server: runs
// registered in pieces, claimed, paused, finished and stopped, each item's copy and change, a
// preview's checked items, and the unfinished run at a page's start. A change of an item is
// answered by `change` (which the tests hold or fail per item), as Reddit's answer through the
// service would be. It keeps the ledger's own rules that the page depends on: one unfinished run at
// a time, a step only from the run's newest driver, one change of an item on its way at a time, a
// change already done answered as such, and no step at all of a preview's items.
import type { ArchiveRecord, CleanupJob, ContentItem, LogEntry, RunSummary } from "../../engine/index.ts";
import type { LocalApiTestServer, ReceivedRequest, TestReply } from "../../engine/test-support/local-api-server.ts";

type ItemState = "waiting" | "copied" | "replaced" | "deleted" | "skipped" | "failed" | "checked";
type RunState = "working" | "paused" | "finished" | "stopped";

/** One run as the stand-in keeps it. */
export interface StandInRun {
  runId: number;
  job: CleanupJob;
  state: RunState;
  items: { item: ContentItem; state: ItemState; reason: string | null }[];
  copies: ArchiveRecord[];
  summary?: RunSummary;
  logs: LogEntry[];
  driver: string | undefined;
  activeMs: number;
  startedAt: string;
  updatedAt: string;
}

/** How a change of an item is answered: ok, or the service's error answer. */
export type ChangeAnswer = (item: ContentItem, what: "edit" | "delete") => TestReply | Promise<TestReply>;

const runPath = /\/api\/ledger\/runs\/(\d+)(\/.*)?/;

export class LedgerStandIn {
  readonly runs: StandInRun[] = [];
  /** Every change the ledger sent on (as Reddit would see it), in order. */
  readonly sent: { what: "edit" | "delete"; itemId: string }[] = [];
  private drafts = new Map<number, { job: CleanupJob; items: ContentItem[] }>();
  private inFlight = new Set<ContentItem>();
  private tokens = 0;

  constructor(
    server: LocalApiTestServer,
    private readonly change: ChangeAnswer,
  ) {
    server.route("POST", "/api/ledger/drafts", (request) => {
      const id = this.drafts.size + 1;
      this.drafts.set(id, { job: body(request).job as CleanupJob, items: [] });
      return { body: { draftId: id, received: 0 } };
    });
    server.routeMatching("POST", /\/api\/ledger\/drafts\/\d+\/items/, (request) => {
      const draft = this.drafts.get(Number(request.path.split("/")[4]));
      draft?.items.push(...(body(request).items as ContentItem[]));
      return { body: { received: draft?.items.length ?? 0 } };
    });
    server.routeMatching("POST", /\/api\/ledger\/drafts\/\d+\/register/, (request) => {
      const draft = this.drafts.get(Number(request.path.split("/")[4]));
      if (!draft) return { status: 404, body: { error: "There is no such draft." } };
      return this.register(draft.job, draft.items);
    });
    server.route("GET", "/api/ledger/unfinished", () => {
      const open = this.runs.filter((run) => run.state === "working" || run.state === "paused").at(-1);
      return { body: { run: open ? this.head(open) : null } };
    });
    server.routeMatching("GET", runPath, (request) => this.read(request));
    server.routeMatching("POST", runPath, (request) => this.handle(request));
  }

  /** The newest run. */
  latest(): StandInRun | undefined {
    return this.runs.at(-1);
  }

  /** The finished runs, oldest first. */
  finished(): StandInRun[] {
    return this.runs.filter((run) => run.state === "finished");
  }

  /** The ids of a run's items in `state`, in run order. */
  idsIn(run: StandInRun | undefined, ...states: ItemState[]): string[] {
    return (run?.items ?? []).filter((entry) => states.includes(entry.state)).map((entry) => entry.item.id);
  }

  /** The ids of a run's items not finished yet. */
  openIds(run: StandInRun | undefined): string[] {
    return (run?.items ?? []).filter((entry) => !this.finishes(run!, entry.state)).map((entry) => entry.item.id);
  }

  private register(job: CleanupJob, items: ContentItem[]): TestReply {
    if (this.runs.some((run) => run.state === "working" || run.state === "paused"))
      return { status: 409, body: { error: "Another cleanup run is not finished yet. Resume or stop it first." } };
    const now = new Date().toISOString();
    const run: StandInRun = {
      runId: this.runs.length + 1,
      job,
      state: "working",
      items: items.map((item) => ({ item, state: "waiting", reason: null })),
      copies: [],
      logs: [],
      driver: this.token(),
      activeMs: 0,
      startedAt: now,
      updatedAt: now,
    };
    this.runs.push(run);
    return { body: { run: this.head(run), driver: run.driver } };
  }

  private read(request: ReceivedRequest): TestReply {
    const [, id, rest = ""] = runPath.exec(request.path) ?? [];
    const run = this.runs[Number(id) - 1];
    if (!run) return { status: 404, body: { error: `There is no run ${id} in the ledger.` } };
    if (rest === "") return { body: { run: this.head(run) } };
    const which = new URL(request.url, "http://x").searchParams.get("which") ?? "all";
    const items = run.items
      .map((entry, position) => ({
        ...entry,
        position,
        itemId: entry.item.remoteId,
        transient: false,
        updatedAt: null,
      }))
      .filter((entry) => which === "all" || (which === "open" && !this.finishes(run, entry.state)));
    return { body: { items, next: null } };
  }

  /** Answers a step of a run (for a test route that holds or changes some and passes the rest on). */
  async handle(request: ReceivedRequest): Promise<TestReply> {
    const [, id, rest = ""] = runPath.exec(request.path) ?? [];
    const run = this.runs[Number(id) - 1];
    if (!run) return { status: 404, body: { error: `There is no run ${id} in the ledger.` } };
    const sent = body(request);
    if (rest === "/claim") {
      if (run.state === "finished" || run.state === "stopped")
        return { status: 409, body: { error: `Run ${id} has ${run.state} and cannot be resumed.` } };
      run.state = "working";
      run.driver = this.token();
      return { body: { run: this.head(run), driver: run.driver } };
    }
    if (rest === "/stop") {
      run.state = "stopped";
      run.driver = undefined;
      return { body: { run: this.head(run) } };
    }
    if (sent.driver !== run.driver || run.driver === undefined)
      return { status: 409, body: { error: "This page no longer drives this run.", code: "not_driving" } };
    if (typeof sent.activeMs === "number") run.activeMs = Math.max(run.activeMs, sent.activeMs);
    run.updatedAt = new Date().toISOString();
    if (rest === "/pause") {
      run.state = "paused";
      run.driver = undefined;
      return { body: { run: this.head(run) } };
    }
    if (rest === "/finish") {
      run.state = "finished";
      run.driver = undefined;
      run.summary = sent.summary as RunSummary;
      run.logs = sent.logs as LogEntry[];
      return { body: { run: this.head(run), archiveRecords: run.copies, logs: [...run.logs].reverse() } };
    }
    if (rest === "/checked") {
      if (!run.job.dryRun) return { status: 409, body: { error: "Only a preview's items are checked." } };
      run.items.slice(0, Number(sent.upto)).forEach((entry) => {
        if (entry.state === "waiting") entry.state = "checked";
      });
      return { body: { run: this.head(run) } };
    }
    const [, position, what] = /\/items\/(\d+)\/(\w+)/.exec(rest) ?? [];
    const entry = run.items[Number(position)];
    if (!entry) return { status: 404, body: { error: `Run ${id} has no item at position ${position}.` } };
    if (run.job.dryRun) return { status: 409, body: { error: "This run is a preview, which changes nothing." } };
    if (what === "copy") {
      run.copies.push(sent.record as ArchiveRecord);
      if (entry.state === "waiting") entry.state = "copied";
      return { body: { ok: true } };
    }
    if (what === "outcome") {
      entry.state = sent.outcome as ItemState;
      entry.reason = typeof sent.reason === "string" && sent.reason !== "" ? sent.reason : null;
      return { body: { state: entry.state } };
    }
    if (what === "edit" || what === "delete") {
      const done = entry.state === "deleted" || (what === "edit" && entry.state === "replaced");
      if (done) return { body: { ok: true, alreadyDone: true, state: entry.state } };
      if (this.inFlight.has(entry.item))
        return { status: 409, body: { error: "A change of this item is on its way.", code: "in_flight" } };
      this.sent.push({ what, itemId: entry.item.id });
      this.inFlight.add(entry.item);
      const answer = await Promise.resolve(this.change(entry.item, what)).finally(() =>
        this.inFlight.delete(entry.item),
      );
      if ((answer.status ?? 200) >= 400) {
        if ((answer.status ?? 200) !== 422) entry.state = "failed";
        return answer;
      }
      entry.state = what === "edit" ? "replaced" : "deleted";
      return { body: { ok: true, thingId: entry.item.remoteId, state: entry.state } };
    }
    return { status: 404, body: { error: `No stand-in for ${request.path}` } };
  }

  private finishes(run: StandInRun, state: ItemState): boolean {
    if (state === "skipped" || state === "checked" || state === "deleted") return true;
    if (state === "replaced") return run.job.action === "edit";
    if (state === "copied") return run.job.action === "archive";
    return false;
  }

  private head(run: StandInRun) {
    const counts = { waiting: 0, copied: 0, replaced: 0, deleted: 0, skipped: 0, failed: 0, checked: 0 };
    for (const entry of run.items) counts[entry.state] += 1;
    const done = run.items.filter((entry) => this.finishes(run, entry.state)).length;
    return {
      runId: run.runId,
      state: run.state,
      total: run.items.length,
      done,
      remaining: run.items.length - done,
      savesCopies: !run.job.dryRun && (run.job.archiveFirst || run.job.action === "archive"),
      retryOf: null,
      startedAt: run.startedAt,
      updatedAt: run.updatedAt,
      finishedAt: run.state === "finished" || run.state === "stopped" ? run.updatedAt : null,
      activeMs: run.activeMs,
      counts,
      jobId: run.job.id,
      accountId: run.job.filters.accountId,
      action: run.job.action,
      job: run.job,
      preview: run.job.dryRun,
    };
  }

  private token(): string {
    this.tokens += 1;
    return `driver-${this.tokens}`;
  }
}

function body(request: ReceivedRequest): Record<string, unknown> {
  return request.body === "" ? {} : (JSON.parse(request.body) as Record<string, unknown>);
}
