// Turning a cleanup job and the loaded items into a plan: the items a run visits, newest first,
// an estimate of its requests and warnings about risky settings; and the key that tells whether
// a finished preview still describes the plan on screen. Pure; rebuilt on every keystroke.

import { filterItems, sortNewestFirst } from "./filters";
import type { CleanupJob, ContentItem } from "./records";
import { replacesText, savesCopies } from "./records";
import { containsLinkOrDomain, placeholderTest } from "./text";

/** The exact work of a run: the job, the items in visiting order, the estimate and the warnings. */
export interface CleanupPlan {
  job: CleanupJob;
  /** One item per `id`, newest first. */
  items: ContentItem[];
  estimatedApiCalls: number;
  /** Zero to three warnings. */
  warnings: string[];
}

/** The shortest trimmed replacement text that draws no warning. */
export const minimumReplacementLength = 8;

/**
 * The plan of a job over the loaded items. For `editDelete`, items of the job's account that
 * already carry the placeholder are included whatever the keyword says, so a replaced but not yet
 * deleted item is finished. Never fails; an empty list gives an empty plan.
 */
export function buildCleanupPlan(job: CleanupJob, items: readonly ContentItem[]): CleanupPlan {
  const isPlaceholder = placeholderTest(job.replacementText);
  const matched = filterItems(items, job.filters);
  const resumable =
    job.action === "editDelete"
      ? filterItems(items, job.filters, { ignoreKeyword: true }).filter((item) => isPlaceholder(item.body))
      : [];

  // One item per id: the first position, the last object seen with that id.
  const positions = new Map<string, number>();
  const unique: ContentItem[] = [];
  for (const list of [matched, resumable]) {
    for (const item of list) {
      const position = positions.get(item.id);
      if (position === undefined) {
        positions.set(item.id, unique.length);
        unique.push(item);
      } else {
        unique[position] = item;
      }
    }
  }
  const planItems = sortNewestFirst(unique);

  const warnings: string[] = [];
  if (!savesCopies(job)) {
    warnings.push("Saving a copy is off. Deleted or replaced content may not be recoverable.");
  }
  if (replacesText(job.action) && job.replacementText.trim().length < minimumReplacementLength) {
    warnings.push("Replacement text is very short; use a clear placeholder for auditability.");
  }
  if (replacesText(job.action) && containsLinkOrDomain(job.replacementText)) {
    warnings.push(
      "Replacement text includes a link or domain. Repeated branded comments can look like spam in some communities.",
    );
  }

  const count = planItems.length;
  let changeRequests = 0;
  if (job.action === "edit" || job.action === "delete") {
    changeRequests = count;
  } else if (job.action === "editDelete") {
    for (const item of planItems) changeRequests += isPlaceholder(item.body) ? 1 : 2;
  }
  const copyRequests = savesCopies(job) ? count : 0;

  return { job, items: planItems, estimatedApiCalls: changeRequests + copyRequests, warnings };
}

/**
 * A compact JSON key of the plan's settings and item ids in order. The job's `id` and `dryRun`
 * are left out, so a preview and a real run of the same settings share one key.
 */
export function makePlanKey(job: CleanupJob, items: readonly ContentItem[]): string {
  const filters = job.filters;
  return JSON.stringify({
    action: job.action,
    archiveFirst: job.archiveFirst,
    accountId: filters.accountId,
    service: filters.service,
    contentType: filters.contentType,
    from: filters.from,
    to: filters.to,
    locationIncludes: filters.locationIncludes ?? "",
    keyword: filters.keyword ?? "",
    replacementText: job.replacementText,
    items: items.map((item) => item.id),
  });
}
