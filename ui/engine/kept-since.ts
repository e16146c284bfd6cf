// Whether a plan differs from an earlier one only by items kept by hand since: the same job, and
// the same items but for some that are now kept. A finished preview still describes such a plan
// well enough to stay on screen (the person is ticking through its rows), although it no longer
// matches it exactly and a live run needs a new preview first.

interface KeyParts {
  rest: string;
  items: string[];
  kept: Set<string>;
}

function partsOf(planKey: string): KeyParts | undefined {
  try {
    const key = JSON.parse(planKey) as Record<string, unknown>;
    const items = key["items"];
    if (!Array.isArray(items)) return undefined;
    const keep = (key["keep"] ?? {}) as Record<string, unknown>;
    const kept = new Set(Array.isArray(keep["itemIds"]) ? (keep["itemIds"] as string[]) : []);
    // The other keep rules as a key without them writes them (no rules: none of each).
    const rules = {
      includeSubreddits: keep["includeSubreddits"] ?? [],
      excludeSubreddits: keep["excludeSubreddits"] ?? [],
      minScore: keep["minScore"] ?? null,
      olderThanDays: keep["olderThanDays"] ?? null,
    };
    const rest = { ...key, items: undefined, keep: rules };
    return { rest: JSON.stringify(rest), items: items as string[], kept };
  } catch {
    return undefined;
  }
}

/**
 * True when `current` is `earlier` with items kept by hand since (and nothing else changed): its
 * items are the earlier ones but for some now kept. False when the keys are equal, or when
 * anything else differs, such as a released item coming back. Both are plan keys.
 */
export function onlyKeptSince(earlier: string, current: string): boolean {
  if (earlier === current) return false;
  const before = partsOf(earlier);
  const now = partsOf(current);
  if (before === undefined || now === undefined || before.rest !== now.rest) return false;
  if (now.items.length > before.items.length) return false;
  const remaining = new Set(now.items);
  if (remaining.size !== now.items.length) return false;
  let matched = 0;
  for (const id of before.items) {
    if (remaining.has(id)) matched += 1;
    else if (!now.kept.has(id)) return false;
  }
  return matched === now.items.length;
}
