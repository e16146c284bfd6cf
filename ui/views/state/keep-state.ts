// The keep rules and replacement text as the form holds them: the typed texts (which may be half
// written or wrong), the message each wrong field shows, and the changes they make to the job. A
// field's text is written into the job only once it reads; while any field is wrong the run button
// stays blocked, so a mistyped rule never lets more through than the person meant.
import { computed, signal } from "@preact/signals";
import {
  parseAgeDays,
  parseMinScore,
  isTraceType,
  parseSubredditList,
  replacementTextProblem,
  withKeptItem,
} from "../../engine/index.ts";
import type { KeepRules } from "../../engine/index.ts";
import { onStoreReset, store } from "./store.ts";

/** The typed texts of the keep fields. */
export interface KeepTexts {
  include: string;
  exclude: string;
  score: string;
  age: string;
}

const drafts = signal<{ rules: KeepRules | undefined; texts: KeepTexts } | undefined>(undefined);
onStoreReset(() => (drafts.value = undefined));

function textsOf(rules: KeepRules | undefined): KeepTexts {
  return {
    include: (rules?.includeSubreddits ?? []).join(", "),
    exclude: (rules?.excludeSubreddits ?? []).join(", "),
    score: rules?.minScore === undefined ? "" : String(rules.minScore),
    age: rules?.olderThanDays === undefined ? "" : String(rules.olderThanDays),
  };
}

/** What the keep fields show: the typed texts while they belong to the job's rules, else the rules. */
export const keepTexts = computed<KeepTexts>(() => {
  const rules = store.job.value.keep;
  const draft = drafts.value;
  return draft !== undefined && draft.rules === rules ? draft.texts : textsOf(rules);
});

/** The message by each wrong field. */
export const keepErrors = computed(() => {
  const texts = keepTexts.value;
  return { score: parseMinScore(texts.score).error, age: parseAgeDays(texts.age).error };
});

/** The message by the replacement text, when the job writes one and it cannot be written. */
export const replacementError = computed(() => {
  const job = store.job.value;
  if (job.action !== "edit" && job.action !== "editDelete") return undefined;
  if (isTraceType(job.filters.contentType)) return undefined;
  return replacementTextProblem(job.replacementText, job.filters.contentType);
});

/** Why the form cannot run yet because of a keep field or the replacement text, or undefined. */
export const keepBlockedReason = computed(() => {
  if (keepErrors.value.score !== undefined || keepErrors.value.age !== undefined) return "Fix the keep rules first.";
  if (replacementError.value !== undefined) return "Fix the replacement text first.";
  return undefined;
});

// The rules the texts describe; a wrong field keeps the rule it had, so nothing typed is lost.
function rulesOf(texts: KeepTexts, previous: KeepRules | undefined): KeepRules {
  const score = parseMinScore(texts.score);
  const age = parseAgeDays(texts.age);
  const rules: KeepRules = { ...previous };
  rules.includeSubreddits = parseSubredditList(texts.include);
  rules.excludeSubreddits = parseSubredditList(texts.exclude);
  if (score.error === undefined) rules.minScore = score.value;
  if (age.error === undefined) rules.olderThanDays = age.value;
  if (rules.minScore === undefined) delete rules.minScore;
  if (rules.olderThanDays === undefined) delete rules.olderThanDays;
  return rules;
}

/** Changes one typed keep field and writes what it now says into the job. */
export function typeKeepField(field: keyof KeepTexts, text: string): void {
  const job = store.job.value;
  const texts = { ...keepTexts.value, [field]: text };
  const rules = rulesOf(texts, job.keep);
  drafts.value = { rules, texts };
  store.job.value = { ...job, keep: rules };
}

/** Keeps one item by hand (`kept` true) or lets it be cleaned again. */
export function keepItem(itemId: string, kept: boolean): void {
  const job = store.job.value;
  const rules = withKeptItem(job.keep, itemId, kept);
  const draft = drafts.value;
  if (draft !== undefined && draft.rules === job.keep) drafts.value = { rules, texts: draft.texts };
  store.job.value = { ...job, keep: rules };
}

/** Lets every item kept by hand be cleaned again. */
export function releaseAllKept(): void {
  const job = store.job.value;
  const rules = { ...job.keep, itemIds: [] };
  const draft = drafts.value;
  if (draft !== undefined && draft.rules === job.keep) drafts.value = { rules, texts: draft.texts };
  store.job.value = { ...job, keep: rules };
}

/** The ids kept by hand, in the order they were kept. */
export const keptIds = computed(() => store.job.value.keep?.itemIds ?? []);

/** Sets the replacement text as typed; an empty text stays in the field and blocks the run. */
export function setReplacementText(text: string): void {
  store.job.value = { ...store.job.value, replacementText: text };
}

/** Turns the per-item variation on or off. */
export function setVaryText(on: boolean): void {
  store.job.value = { ...store.job.value, varyText: on };
}
