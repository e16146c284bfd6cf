// Putting original text back: a job that edits items back to the text of their saved copies. It is
// an ordinary replace-only job whose text differs per item (`restoreTexts`), so it runs through the
// same runner, pacing, ledger and report as any run; its plan is exactly the named items.

import type { CleanupJob, ContentItem } from "./records";
import type { ArchiveRecord } from "./run-records";
import { isPlaceholderText } from "./text";

/**
 * Whether the copy's text can be put back over the item as it is now: the item is loaded, not
 * deleted, reads a replacement (or a run replaced it), and the copy holds other, non-empty text.
 */
export function canRestore(copy: ArchiveRecord, current: ContentItem | undefined): boolean {
  if (current === undefined || current.deleted === true) return false;
  if (copy.item.body.trim() === "" || copy.item.body === current.body) return false;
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
    filters: { ...base.filters, accountId: account, contentType: "all", from: "", to: "", locationIncludes: "", keyword: "" },
    restoreTexts,
  };
}
