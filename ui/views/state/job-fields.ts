// The job's members one by one, each a signal of its own: the job is replaced whole on every
// keystroke, and a part of the form that reads only its own members re-renders only when one of
// them changes, not whenever any field does.
import { computed } from "@preact/signals";
import type { ReadonlySignal } from "@preact/signals";
import { store } from "./store.ts";

const filters = computed(() => store.job.value.filters);

export const jobAction = computed(() => store.job.value.action);
export const jobDryRun = computed(() => store.job.value.dryRun);
export const jobArchiveFirst = computed(() => store.job.value.archiveFirst);
export const jobReplacementText = computed(() => store.job.value.replacementText);
export const jobVaryText = computed(() => store.job.value.varyText === true);

export const filterService = computed(() => filters.value.service);
export const filterAccountId = computed(() => filters.value.accountId);
export const filterContentType = computed(() => filters.value.contentType);
export const filterFrom = computed(() => filters.value.from);
export const filterTo = computed(() => filters.value.to);
export const filterLocation = computed(() => filters.value.locationIncludes ?? "");
export const filterKeyword = computed(() => filters.value.keyword ?? "");

/**
 * A derived value that keeps its previous object while `same` says nothing changed, so readers of
 * a value made afresh on every recompute (an object, a list) re-render only on a real change.
 */
export function stableComputed<T>(make: () => T, same: (a: T, b: T) => boolean): ReadonlySignal<T> {
  let last: { value: T } | undefined;
  return computed(() => {
    const next = make();
    if (last !== undefined && same(last.value, next)) return last.value;
    last = { value: next };
    return next;
  });
}

/** Same members with the same values, compared one level deep. */
export function sameMembers<T extends object>(a: T, b: T): boolean {
  const keys = Object.keys(a) as (keyof T)[];
  return keys.length === Object.keys(b).length && keys.every((key) => Object.is(a[key], b[key]));
}

/** Same length and the same elements in order. */
export function sameElements<T>(a: readonly T[], b: readonly T[]): boolean {
  return a.length === b.length && a.every((element, position) => Object.is(element, b[position]));
}
