// The measured part of the paused-run benchmark: a 2,000-item replace-then-delete run with copies
// on, through the runner and a connector that answers at once, writing the paused-run record after
// every item exactly as run control does (build the record, serialise it, store it). Bundled by
// paused-run-bench.mjs and run under Node and in Chromium.
import { MockConnector, buildCleanupPlan, defaultCleanupJob, runCleanup } from "../../ui/engine/index.ts";
import type { ContentItem } from "../../ui/engine/index.ts";
import { pausedRunKeys } from "../../ui/views/state/run/paused-run-record.ts";
import { PausedRunStorage } from "../../ui/views/state/run/paused-run-storage.ts";
import { indexByRemoteId, pausedRunOf } from "../../ui/views/state/run/run-part.ts";
import type { RunPart } from "../../ui/views/state/run/run-part.ts";

/** What one benchmark run measured. */
export interface PausedRunBenchResult {
  items: number;
  /** Milliseconds of each checkpoint's record write, in run order. */
  perItemMs: number[];
  /** Writes the storage refused (a full storage). */
  failedWrites: number;
  /** Characters of the last record written, over all of its keys. */
  lastRecordChars: number;
}

const words = ["phone", "privacy", "old", "number", "address", "work", "game", "photo", "please", "thanks", "city", "moved"];

/** A history like the service delivers: comments and posts with a compact `raw` subset. */
export function sampleItems(count: number): ContentItem[] {
  let seed = 7;
  const random = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const start = Date.UTC(2023, 0, 1);
  return Array.from({ length: count }, (_, index) => {
    const post = random() < 0.25;
    const id = `${post ? "t3" : "t1"}_${(100000 + index).toString(36)}`;
    const body = Array.from({ length: 20 + Math.floor(random() * 30) }, () => words[Math.floor(random() * words.length)]).join(" ");
    return {
      id,
      remoteId: id,
      service: "reddit" as const,
      accountId: "reddit-live:sample_user",
      type: post ? ("post" as const) : ("comment" as const),
      ...(post ? { title: `A question about my ${words[index % words.length]}` } : {}),
      body,
      location: `r/${words[Math.floor(random() * words.length)]}`,
      createdAt: new Date(start + index * 3_600_000).toISOString(),
      score: Math.floor(random() * 200),
      replies: Math.floor(random() * 12),
      raw: {
        permalink: `/r/${words[index % words.length]}/comments/${id}/`,
        link_id: `t3_${(50000 + index).toString(36)}`,
        parent_id: `t3_${(50000 + index).toString(36)}`,
        edited: false,
        archived: false,
        is_self: true,
        url: `https://www.reddit.com/r/${words[index % words.length]}/comments/${id}/`,
      },
    };
  });
}

/** Runs the benchmark over `count` items, writing the record into `storage`. */
export async function benchPausedRunWrites(storage: Storage, count = 2000): Promise<PausedRunBenchResult> {
  storage.clear();
  const items = sampleItems(count);
  const base = defaultCleanupJob();
  const job = {
    ...base,
    action: "editDelete" as const,
    dryRun: false,
    filters: { ...base.filters, accountId: "reddit-live:sample_user" },
  };
  const plan = buildCleanupPlan(job, items);
  const part: RunPart = {
    resumed: undefined,
    job,
    mode: "apply",
    items: plan.items,
    byRemoteId: indexByRemoteId(plan.items),
    total: plan.items.length,
    doneBefore: 0,
    activeBefore: 0,
    startedAt: new Date().toISOString(),
    planKey: "",
    partStart: Date.now(),
    account: job.filters.accountId,
  };
  const writer = new PausedRunStorage(storage);
  const perItemMs: number[] = [];
  let failedWrites = 0;
  let lastRecordChars = 0;
  await runCleanup(plan, new MockConnector([], items), {
    onCheckpoint: (checkpoint) => {
      const started = performance.now();
      const record = pausedRunOf(part, `checkpoint-${job.id}`, checkpoint.nextIndex, checkpoint);
      if (writer.write(record) !== "stored") failedWrites += 1;
      perItemMs.push(performance.now() - started);
    },
  });
  for (const key of pausedRunKeys(storage)) lastRecordChars += storage.getItem(key)?.length ?? 0;
  return { items: plan.items.length, perItemMs, failedWrites, lastRecordChars };
}
