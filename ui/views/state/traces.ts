// The person's traces as the Clean Up screen shows them: which trace kind the job concerns (if
// any), how many of each kind are loaded for the chosen account, the words of a trace run, and
// whether the sign-in has the permission the kind's undo needs.
import { computed } from "@preact/signals";
import { isTraceType, sameAccount, traceActionNames, traceNouns, traceTypes } from "../../engine/index.ts";
import type { TraceType } from "../../engine/index.ts";
import { filterAccountId, filterContentType } from "./job-fields.ts";
import { store } from "./store.ts";

/** The trace kind the job concerns, or undefined for a job of what the person wrote. */
export const traceKind = computed<TraceType | undefined>(() => {
  const type = filterContentType.value;
  return isTraceType(type) ? type : undefined;
});

/** Loaded traces of the chosen account per kind, not yet undone. */
export const traceCounts = computed<Record<TraceType, number>>(() => {
  const counts: Record<TraceType, number> = { vote: 0, saved: 0, hidden: 0 };
  const account = filterAccountId.value;
  for (const item of store.items.value) {
    if (isTraceType(item.type) && item.deleted !== true && sameAccount(item.accountId, account)) counts[item.type] += 1;
  }
  return counts;
});

/** "What to include"'s words for a kind: "Votes", "Saved items", "Hidden posts". */
export const traceOptionWords: Record<TraceType, string> = {
  vote: "Votes",
  saved: "Saved items",
  hidden: "Hidden posts",
};

/** The run button's words for a trace run. */
export const traceStartLabels: Record<TraceType, string> = {
  vote: "Start clearing votes",
  saved: "Start unsaving",
  hidden: "Start unhiding",
};

/** The undo card's tip. */
export const traceTips: Record<TraceType, string> = {
  vote: "Take back each vote (the post or comment itself stays as it is).",
  saved: "Remove each item from your saved list; it stays on Reddit as it is.",
  hidden: "Show each post again in your feeds.",
};

// Reddit's permission each kind's undo needs, and why, for asking for a new sign-in.
const scopeOf: Record<TraceType, string> = { vote: "vote", saved: "save", hidden: "report" };

/**
 * Why the person must sign in again before a run of this kind, or undefined when the sign-in has
 * the permission (or it is not known yet: the service learns the sign-in's permissions with its
 * next token, and a run that meets a missing one waits for the sign-in with the same reason).
 */
export const traceSignInReason = computed(() => {
  const kind = traceKind.value;
  const scopes = store.redditStatus.value?.["scopes"];
  if (kind === undefined || typeof scopes !== "string" || scopes === "") return undefined;
  if (scopes.split(/[\s,]+/).includes(scopeOf[kind])) return undefined;
  return `To ${traceActionNames[kind].toLowerCase()}, Tidora needs a permission Reddit did not give it when you signed in (Reddit's "${scopeOf[kind]}"): sign in to Reddit again on Accounts and allow it. Your ${traceNouns[kind].many} are loaded; nothing changes until you start a run.`;
});

/** Every kind in the order the screens list them. */
export { traceTypes };
