// Verification by the local API service: after a live run ends it reads back each item the run
// deleted or replaced and says which changes held; "Check again" re-reads every item Tidora ever
// changed and lists those that came back.
import type { ContentItem } from "../records";
import { localApiRequest } from "./request";

/** A run's read-back: `none` until the run has ended, `skipped` for runs older than verification. */
export interface RunVerification {
  runId: number;
  state: "none" | "reading" | "done" | "failed" | "skipped";
  total?: number;
  checked?: number;
  verified?: number;
  gone?: number;
  replaced?: number;
  stillVisible?: number;
  unchanged?: number;
  etaSeconds?: number;
  waiting?: string;
  error?: string | null;
}

/** An item whose change did not hold (`visible`: still there; `unchanged`: not the replacement). */
export interface UnverifiedItem {
  itemId: string;
  verdict: "visible" | "unchanged";
  position: number;
  runId?: number;
  item: ContentItem | null;
}

/** A "Check again" over every changed item. */
export interface CheckAgain {
  state: "none" | "reading" | "done" | "failed";
  total?: number;
  checked?: number;
  cameBack?: number;
  etaSeconds?: number;
  waiting?: string;
  error?: string;
  startedAt?: string;
  finishedAt?: string;
}

interface ItemPage {
  items: UnverifiedItem[];
  next: number | null;
}

const post = <T>(path: string) => localApiRequest(path, { method: "POST", body: "{}" }) as unknown as Promise<T>;

/** GET `/api/verify/runs/{runId}`. */
export const runVerification = (runId: number) =>
  localApiRequest(`/api/verify/runs/${runId}`) as unknown as Promise<RunVerification>;

/** POST `/api/verify/runs/{runId}`: read the ended run back now. */
export const verifyRunNow = (runId: number) => post<RunVerification>(`/api/verify/runs/${runId}`);

async function allPages(path: string): Promise<UnverifiedItem[]> {
  const out: UnverifiedItem[] = [];
  let from: number | null = 0;
  while (from !== null) {
    const page = (await localApiRequest(`${path}?from=${from}&limit=1000`)) as unknown as ItemPage;
    for (const item of page.items) out.push(item);
    from = page.next;
  }
  return out;
}

/** Every item of the run whose change did not hold, in run order. */
export const unverifiedItems = (runId: number) => allPages(`/api/verify/runs/${runId}/items`);

/** POST `/api/verify/check-again`: starts re-reading every item Tidora deleted or replaced. */
export const startCheckAgain = () => post<CheckAgain>("/api/verify/check-again");

/** GET `/api/verify/check-again`. */
export const checkAgainStatus = () => localApiRequest("/api/verify/check-again") as unknown as Promise<CheckAgain>;

/** Every item the last check found back on Reddit. */
export const cameBackItems = () => allPages("/api/verify/check-again/items");
