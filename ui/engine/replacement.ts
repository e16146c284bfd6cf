// The replacement text a run writes over an item: its length against the service's limits, the
// refusal of an empty text, and the per-item variation for communities that flag identical edits.

import type { CleanupJob, ContentItem, ContentType, TraceType } from "./records";

/** The longest text Reddit takes, in characters: comments and self posts differ. */
export const replacementLimits: Record<ContentType, number> = { comment: 10000, post: 40000, message: 2000 };

/** Characters as a person counts them (code points), which is how Reddit counts its limits. */
export function characterCount(text: string): number {
  let count = 0;
  for (const _ of text) count += 1;
  return count;
}

/** The limit that holds for a job of this content type: the smallest among the types it may touch. */
export function replacementLimitFor(contentType: "all" | ContentType | TraceType): number {
  // A trace run writes no text; the comment limit stands for it.
  if (contentType === "all" || !(contentType in replacementLimits)) return replacementLimits.comment;
  return replacementLimits[contentType as ContentType];
}

const typeWords: Record<ContentType, string> = { comment: "a comment", post: "a self post", message: "a message" };

/** The message to show by the field, or undefined when the text can be written. */
export function replacementTextProblem(text: string, contentType: "all" | ContentType | TraceType): string | undefined {
  if (text.trim() === "") return "The replacement text cannot be empty.";
  const limit = replacementLimitFor(contentType);
  const count = characterCount(text);
  if (count > limit) {
    const kind = contentType in typeWords ? typeWords[contentType as ContentType] : typeWords.comment;
    return `The replacement text has ${count.toLocaleString("en-US")} characters; Reddit takes at most ${limit.toLocaleString("en-US")} in ${kind}.`;
  }
  return undefined;
}

// A short, stable tag of an item id (FNV-1a, base 36), so the same item always gets the same text.
function itemTag(id: string): string {
  let hash = 0x811c9dc5;
  for (let index = 0; index < id.length; index += 1) {
    hash ^= id.charCodeAt(index);
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return (hash % 1679616).toString(36).padStart(4, "0");
}

/** The text with a short tag of the item appended; recognised as a placeholder like the text itself. */
export function variedReplacement(text: string, itemId: string): string {
  return `${text.trimEnd()} \u00b7 ${itemTag(itemId)}`;
}

/** What a run writes over this item: its original text in a restore, else the job's text (varied per item when asked). */
export function replacementFor(
  job: Pick<CleanupJob, "replacementText" | "varyText" | "restoreTexts">,
  item: Pick<ContentItem, "id">,
): string {
  const restored = job.restoreTexts?.[item.id];
  if (restored !== undefined) return restored;
  return job.varyText === true ? variedReplacement(job.replacementText, item.id) : job.replacementText;
}
