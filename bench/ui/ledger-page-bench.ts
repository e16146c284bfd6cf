// The measured part of the page's run-ledger benchmark: the ledger's work for one item as the page
// does it (the connector wrapper a live run puts around its connector: the item's copy committed in
// the service, then its outcome recorded), over a run already registered in the service. The inner
// connector answers at once, so the figure is the ledger's cost alone. Bundled by
// ledger-page-bench.mjs and run in Chromium against the real service.
import { claimRun, unfinishedRun } from "../../ui/engine/index.ts";
import type { ActionResult, ArchiveRecord, Connector, ContentItem } from "../../ui/engine/index.ts";
import { ledgerConnector } from "../../ui/views/state/run/ledger-connector.ts";

export { sampleItems } from "../lib/sample-items.ts";

function instantConnector(): Connector {
  const done = (item: ContentItem, action: string): Promise<ActionResult> =>
    Promise.resolve({ itemId: item.id, action, ok: true, message: `${action} ${item.id}` } as ActionResult);
  return {
    id: "reddit",
    label: "Instant",
    capabilities: {
      canArchive: true,
      canEdit: true,
      canDelete: true,
      canSchedule: false,
      supportsOfficialApi: true,
      needsBrowserAutomation: false,
    },
    listAccounts: () => Promise.resolve([]),
    listItems: () => Promise.resolve([]),
    getRateLimitState: () => Promise.resolve({}),
    archiveItem: (item) => done(item, "archive"),
    editItem: (item) => done(item, "edit"),
    deleteItem: (item) => done(item, "delete"),
  };
}

let connector: Connector | undefined;
const positions = new Map<string, number>();

/** Claims run `runId` for the page: later blocks of items go through the ledger as its driver. */
export async function claimForBench(runId: number): Promise<void> {
  const { driver } = await claimRun(runId);
  connector = ledgerConnector(instantConnector(), {
    runId,
    driver,
    positionOf: (item) => positions.get(item.id) ?? -1,
    copyRecord: (item): ArchiveRecord => ({
      id: `archive-bench-${item.id}`,
      item,
      archivedAt: new Date().toISOString(),
      jobId: "job-bench",
      action: "delete",
    }),
    activeMs: () => 0,
    replacementInPlace: () => false,
  });
}

/** Runs the ledger's work for `items` (at positions from `from`), one after another: each one's ms. */
export async function runLedgerBlock(items: ContentItem[], from: number): Promise<number[]> {
  if (!connector) throw new Error("claimForBench first");
  const times: number[] = [];
  for (const [index, item] of items.entries()) {
    positions.set(item.id, from + index);
    const started = performance.now();
    await connector.archiveItem(item);
    await connector.deleteItem(item);
    times.push(performance.now() - started);
  }
  return times;
}

/** Milliseconds of each of `count` reads of the unfinished run's head: one request's floor. */
export async function benchRoundTrips(count: number): Promise<number[]> {
  const times: number[] = [];
  for (let index = 0; index < count; index += 1) {
    const started = performance.now();
    await unfinishedRun();
    times.push(performance.now() - started);
  }
  return times;
}
