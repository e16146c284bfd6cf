// Independent expectations for the journeys: which loaded items a set of filters should match (the
// rules a person reads off the editor), and which sandbox items a run changed.

/** YYYY-MM-DD of an instant in UTC (the browser context runs in UTC). */
export const utcDay = (iso) => new Date(iso).toISOString().slice(0, 10);

/** The service's items that the editor should list for { type, from, to, subreddit, keyword }. */
export function expectedMatches(items, { type = "all", from = "", to = "", subreddit = "", keyword = "" } = {}) {
  const location = subreddit.trim().toLowerCase();
  const needle = keyword.trim().toLowerCase();
  return items.filter((item) => {
    if (item.deleted === true) return false;
    if (type !== "all" && item.type !== type) return false;
    const day = utcDay(item.createdAt);
    if (from && day < from) return false;
    if (to && day > to) return false;
    if (location && !String(item.location ?? "").toLowerCase().includes(location)) return false;
    if (needle && !`${item.title ?? ""} ${item.body ?? ""}`.toLowerCase().includes(needle)) return false;
    return true;
  });
}

/** The editor's breakdown line for a set of items, e.g. "3 posts / 1 comment match the current filters." */
export function breakdownLine(items) {
  const posts = items.filter((item) => item.type === "post").length;
  const comments = items.filter((item) => item.type === "comment").length;
  const parts = [];
  if (posts) parts.push(`${posts} ${posts === 1 ? "post" : "posts"}`);
  if (comments) parts.push(`${comments} ${comments === 1 ? "comment" : "comments"}`);
  return parts.length ? `${parts.join(" / ")} match the current filters.` : null;
}

/**
 * Picks a subreddit (and, when needed, a keyword) whose editable comments number between min and max,
 * so a live run touches a handful of known items. Returns { subreddit, keyword, items } or null.
 */
export function chooseSmallCommentSet(items, { min = 3, max = 8, exclude = [] } = {}) {
  const comments = items.filter((item) => item.type === "comment" && !item.deleted && item.raw?.archived !== true
    && !exclude.includes(String(item.location).replace(/^r\//, "")));
  const bySubreddit = new Map();
  for (const item of comments) {
    const name = String(item.location).replace(/^r\//, "");
    bySubreddit.set(name, [...(bySubreddit.get(name) ?? []), item]);
  }
  const names = [...bySubreddit.keys()].sort();
  for (const subreddit of names) {
    const exact = expectedMatches(items, { type: "comment", subreddit });
    if (exact.length >= min && exact.length <= max && exact.every((item) => item.raw?.archived !== true)) {
      return { subreddit, keyword: "", items: exact };
    }
  }
  for (const subreddit of names) {
    const words = new Set(bySubreddit.get(subreddit).flatMap((item) => String(item.body).toLowerCase().match(/[a-z]{5,}/g) ?? []));
    for (const keyword of [...words].sort()) {
      const exact = expectedMatches(items, { type: "comment", subreddit, keyword });
      if (exact.length >= min && exact.length <= max && exact.every((item) => item.raw?.archived !== true)) {
        return { subreddit, keyword, items: exact };
      }
    }
  }
  return null;
}

/** Fullnames whose sandbox state differs between two snapshots (Maps from sandbox.items()). */
export function changedNames(before, after) {
  const changed = [];
  for (const [name, item] of after) {
    if (JSON.stringify(item) !== JSON.stringify(before.get(name))) changed.push(name);
  }
  for (const name of before.keys()) if (!after.has(name)) changed.push(name);
  return changed.sort();
}

/**
 * A subreddit and keyword whose live, editable comments number `min` to `max`, none of them in
 * `used`: a small set of comments a test case can change without meeting another case's.
 */
export function chooseFreshComments(items, used, { min, max }) {
  const comments = items.filter((item) => item.type === "comment" && !item.deleted && item.raw?.archived !== true);
  for (const subreddit of [...new Set(comments.map((item) => String(item.location).replace(/^r\//, "")))].sort()) {
    const words = new Set(comments.filter((item) => item.location === `r/${subreddit}`)
      .flatMap((item) => String(item.body).toLowerCase().match(/[a-z]{5,}/g) ?? []));
    for (const keyword of ["", ...[...words].sort()]) {
      const exact = expectedMatches(items, { type: "comment", subreddit, keyword });
      if (exact.length >= min && exact.length <= max && exact.every((item) => item.raw?.archived !== true && !used.has(item.id)))
        return { subreddit, keyword, items: exact };
    }
  }
  return null;
}
