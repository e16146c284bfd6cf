// Pages of the matching-items list: 25 items each.
import { countText } from "../state/labels.ts";

/** Items on one page. */
export const pageSize = 25;

/** At least one page; enough to hold every item. */
export function pageCount(total: number): number {
  return Math.max(1, Math.ceil(total / pageSize));
}

/** The page actually shown: a page beyond the last shows the last. */
export function shownPage(page: number, total: number): number {
  return Math.min(Math.max(0, page), pageCount(total) - 1);
}

/** "26-50 of 73" for the zero-based page. */
export function pageRangeText(page: number, total: number): string {
  const first = page * pageSize + 1;
  const last = Math.min(total, (page + 1) * pageSize);
  return `${countText(first)}-${countText(last)} of ${countText(total)}`;
}
