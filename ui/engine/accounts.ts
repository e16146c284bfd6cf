// Comparing and matching account identifiers, and keeping one account per person and service.
// Pure functions over plain values.

import type { CleanupFilters, ServiceAccount, ServiceName } from "./records";

/**
 * The account id reduced for filtering: lower-cased, without a `name-live:` prefix, then without a
 * `name:` prefix, then without a leading `u/`, trimmed. Never fails; an empty id stays empty.
 */
export function normalizeAccountId(accountId: string): string {
  return accountId
    .toLowerCase()
    .replace(/^[a-z]+-live:/, "")
    .replace(/^[a-z]+:/, "")
    .replace(/^u\//, "")
    .trim();
}

/**
 * True when two account ids name the same account: equal, or equal once normalised.
 * False whenever either id is empty.
 */
export function sameAccount(left: string, right: string): boolean {
  if (left === "" || right === "") return false;
  return left === right || normalizeAccountId(left) === normalizeAccountId(right);
}

/**
 * The user name inside an account id, letter case kept: without `reddit-live:`, `discord-live:`,
 * any other `prefix:` and a leading `u/`, trimmed.
 */
export function bareAccountName(accountId: string): string {
  let name = accountId;
  if (name.startsWith("reddit-live:")) name = name.slice("reddit-live:".length);
  if (name.startsWith("discord-live:")) name = name.slice("discord-live:".length);
  name = name.replace(/^[^:]+:/, "");
  if (name.startsWith("u/")) name = name.slice(2);
  return name.trim();
}

/** The key that matches accounts of one person: `service:name`, name without `u/`, trimmed, lower-cased. */
export function accountMatchKey(service: ServiceName | string, name: string): string {
  const bare = name.startsWith("u/") ? name.slice(2) : name;
  return `${service}:${bare.trim().toLowerCase()}`;
}

/** The match key of an account: its service and user name, or its display name without one. */
export function serviceAccountKey(account: ServiceAccount): string {
  const name = account.username != null && account.username !== "" ? account.username : account.displayName;
  return accountMatchKey(account.service, name);
}

/** The match key of the account a job's filters name (service and bare account name). */
export function filtersAccountKey(filters: Pick<CleanupFilters, "service" | "accountId">): string {
  return accountMatchKey(filters.service, bareAccountName(filters.accountId));
}

/** How good an account record is: connected 100, needs-auth 50; +20 when live; +1 with a note. */
export function accountScore(account: ServiceAccount): number {
  let score = account.status === "connected" ? 100 : account.status === "needs-auth" ? 50 : 0;
  if (account.id.startsWith("reddit-live:") || account.id.startsWith("discord-live:")) score += 20;
  if (account.note != null && account.note !== "") score += 1;
  return score;
}

/**
 * One account per match key, in the order each key first appears; a later account takes the
 * place only with a strictly higher score. Returns a new list; the accounts are the same objects.
 */
export function dedupeAccounts(accounts: readonly ServiceAccount[]): ServiceAccount[] {
  const kept = new Map<string, { account: ServiceAccount; score: number }>();
  for (const account of accounts) {
    const key = serviceAccountKey(account);
    const score = accountScore(account);
    const holder = kept.get(key);
    if (holder === undefined || score > holder.score) kept.set(key, { account, score });
  }
  return Array.from(kept.values(), (entry) => entry.account);
}
