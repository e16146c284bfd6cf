// Small record builders for tests (engine and views): each gives a complete record with plain
// defaults, changed by the members passed in.

import type { CleanupFilters, CleanupJob, ContentItem, ServiceAccount } from "../index";
import { defaultCleanupJob } from "../index";

/** A Reddit comment of `reddit-live:alice` in r/privacy, written 2024-03-10 12:00 UTC. */
export function makeItem(overrides: Partial<ContentItem> = {}): ContentItem {
  return {
    id: "t1_a",
    remoteId: "t1_a",
    service: "reddit",
    accountId: "reddit-live:alice",
    type: "comment",
    body: "My old phone number is in here",
    location: "r/privacy",
    createdAt: "2024-03-10T12:00:00.000Z",
    ...overrides,
  };
}

/** A connected live Reddit account named alice. */
export function makeAccount(overrides: Partial<ServiceAccount> = {}): ServiceAccount {
  return {
    id: "reddit-live:alice",
    service: "reddit",
    username: "alice",
    displayName: "u/alice",
    status: "connected",
    archivedCount: 0,
    deletedCount: 0,
    ...overrides,
  };
}

/** The default job for `reddit-live:alice`, changed by the members passed in. */
export function makeJob(overrides: Partial<CleanupJob> = {}, filters: Partial<CleanupJob["filters"]> = {}): CleanupJob {
  const job = defaultCleanupJob();
  return { ...job, ...overrides, filters: { ...job.filters, accountId: "reddit-live:alice", ...filters } };
}

/** Filters over every Reddit item of `reddit-live:alice`, changed by the members passed in. */
export function makeFilters(overrides: Partial<CleanupFilters> = {}): CleanupFilters {
  return { service: "reddit", accountId: "reddit-live:alice", contentType: "all", from: "", to: "", ...overrides };
}
