// Putting original text back: a job that edits items back to the text of their saved copies. It is
// an ordinary replace-only job whose text differs per item (`restoreTexts`), so it runs through the
// same runner, pacing, ledger and report as any run; its plan is exactly the named items.

import type { CleanupJob, ContentItem } from "./records";
import type { ArchiveRecord } from "./run-records";
import { isPlaceholderText } from "./text";

/**
 * Whether the copy's text can be put back over the item as it is now: the item is loaded, not
 * deleted, reads a replacement (or a run replaced it), and the copy holds other, non-empty text
 * that is not itself a replacement.
 */
export function canRestore(copy: ArchiveRecord, current: ContentItem | undefined): boolean {
  if (current === undefined || current.deleted === true) return false;
  if (copy.item.body.trim() === "" || copy.item.body === current.body || isPlaceholderText(copy.item.body))
    return false;
  return current.edited === true || isPlaceholderText(current.body);
}

/**
 * The job that writes each copy's text back over its item: replace-only, live, no new copy (the
 * copies are the source), on the copies' account. Later copies of one item win over earlier ones
 * only when listed later; pass them oldest first, or one per item.
 */
export function restoreJob(copies: readonly ArchiveRecord[], base: CleanupJob, now: number = Date.now()): CleanupJob {
  const restoreTexts: Record<string, string> = {};
  for (const copy of copies) restoreTexts[copy.item.id] = copy.item.body;
  const account = copies[0]?.item.accountId ?? base.filters.accountId;
  return {
    id: `restore-${now.toString(36)}`,
    action: "edit",
    dryRun: false,
    archiveFirst: false,
    replacementText: base.replacementText,
    filters: {
      ...base.filters,
      accountId: account,
      contentType: "all",
      from: "",
      to: "",
      locationIncludes: "",
      keyword: "",
    },
    restoreTexts,
  };
}

/**
 * Of many copies (newest first, as Saved Copies lists them), one per item that can be put back:
 * the newest copy of each item that `canRestore` accepts.
 */
export function restorableCopies(
  copies: readonly ArchiveRecord[],
  current: (id: string) => ContentItem | undefined,
): ArchiveRecord[] {
  const chosen = new Map<string, ArchiveRecord>();
  for (const copy of copies) {
    if (!chosen.has(copy.item.id) && canRestore(copy, current(copy.item.id))) chosen.set(copy.item.id, copy);
  }
  return [...chosen.values()];
}
