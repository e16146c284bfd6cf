// The question asked once before a live run that replaces or deletes: what will happen, to how many
// items of which account, whether copies are saved, and what cannot be undone.
import type { CleanupAction, CleanupJob } from "../../engine/index.ts";
import { accountLabel, actionLabels, pluralize } from "../state/labels.ts";
import type { CleanupPlan, ServiceAccount } from "../../engine/index.ts";
import { isTraceType, traceActionNames, traceNouns } from "../../engine/index.ts";
import { runSummary } from "./run-summary.ts";
import type { RunSummaryLines } from "./run-summary.ts";

/**
 * A run of more items than this asks the person to type the number of items before it starts: one
 * click cannot start it by habit, and typing the number makes them read it.
 */
export const TYPE_TO_CONFIRM_ABOVE = 300;

/** The dialog's words; `confirm` is the action's own name, for the confirming button. */
export interface RunConfirmation {
  question: string;
  detail: string;
  confirm: string;
  /** What the run will do, to read before it starts. */
  summary?: RunSummaryLines;
  /** The number the person types to confirm a large run. */
  typeCount?: number;
}

const questionVerbs: Record<Exclude<CleanupAction, "archive">, string> = {
  editDelete: "Replace and then delete",
  delete: "Delete",
  edit: "Replace the text of",
};

/** "915 comments", "3 posts", or "12 items" when both kinds are among them. */
function countNoun(counts: { post: number; comment: number; message: number }, total: number): string {
  if (counts.comment === total) return pluralize(total, "comment", "comments");
  if (counts.post === total) return pluralize(total, "post", "posts");
  if (counts.message === total) return pluralize(total, "message", "messages");
  return pluralize(total, "item", "items");
}

/**
 * The confirmation a press of the run button needs first, or undefined when it needs none: a
 * preview, or a live run that only saves copies, changes nothing on Reddit.
 */
export function runConfirmation(
  job: CleanupJob,
  live: boolean,
  counts: { post: number; comment: number; message: number },
  total: number,
  account: ServiceAccount | undefined,
  plan?: CleanupPlan,
): RunConfirmation | undefined {
  if (!live || job.action === "archive") return undefined;
  const kind = job.filters.contentType;
  if (isTraceType(kind)) {
    // A trace run undoes the person's own marks on things; the things themselves stay as they are.
    const noun = traceNouns[kind];
    return {
      question: `${traceActionNames[kind]}: ${pluralize(total, noun.one, noun.many)} of ${accountLabel(account)}?`,
      detail: `${job.archiveFirst ? "Copies are saved first." : "No copies are saved."} The posts and comments themselves are not changed; Reddit keeps no record to bring the ${noun.many} back.`,
      confirm: traceActionNames[kind],
      ...(plan !== undefined ? { summary: runSummary(plan) } : {}),
      ...(total > TYPE_TO_CONFIRM_ABOVE ? { typeCount: total } : {}),
    };
  }
  const question = `${questionVerbs[job.action]} ${countNoun(counts, total)} of ${accountLabel(account)}?`;
  const copies = job.archiveFirst ? "Copies are saved first." : "No copies are saved.";
  const undo = job.action === "edit" ? "Reddit keeps no earlier text to go back to." : "Reddit cannot undo a delete.";
  return {
    question,
    detail: `${copies} ${undo}`,
    confirm: actionLabels[job.action],
    ...(plan !== undefined ? { summary: runSummary(plan) } : {}),
    ...(total > TYPE_TO_CONFIRM_ABOVE ? { typeCount: total } : {}),
  };
}

/** True when the typed text is the count, with or without thousands separators and spaces. */
export function typedCountMatches(typed: string, count: number): boolean {
  return typed.replace(/[\s,.]/g, "") === String(count);
}
