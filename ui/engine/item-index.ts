// A remembered view of one loaded item list, so that rebuilding the plan on every keystroke costs
// little: each item's time and lower-cased text are worked out once, and the items that pass every
// filter but the keyword are kept, ordered newest first, until those filters change. The index is
// keyed by the list object and checked against the list on every use, member by member, so a
// changed list or a changed item is never served from stale values; a frozen list of frozen items
// (as a history load gives) cannot change and is not checked.

import { parseTime } from "./dates";
import type { CleanupFilters, ContentItem } from "./records";
import { newestFirstOrder } from "./time-order";
import { itemMatcher } from "./filters";

/** What the index remembers of one item; the members the filters read, as they were. */
export interface IndexedItem {
  item: ContentItem;
  id: string;
  service: ContentItem["service"];
  accountId: string;
  deleted: boolean | undefined;
  type: ContentItem["type"];
  location: string;
  createdAt: string;
  title: string | undefined;
  body: string;
  time: number;
  /** Title, one space and body, lower-cased; made when a keyword first needs it. */
  text: string | undefined;
  /** The replacement text `placeholder` was last worked out for. */
  placeholderFor: string | undefined;
  /** Whether the body carries the placeholder (the default one or `placeholderFor`). */
  placeholder: boolean;
}

/** The items passing every filter but the keyword. */
export interface BaseSelection {
  key: string;
  /** In list order, which is also their order in memory, so walking them is cheap. */
  entries: IndexedItem[];
  /** Positions in `entries`, newest first, ties in list order, unreadable times last. */
  order: Uint32Array;
  /** The times of `entries` in `order`'s order. */
  orderedTimes: Float64Array;
  /** Which entries contain a keyword, for the last few keywords, most recent last. */
  keywordMatches: Map<string, Uint8Array>;
}

/** The remembered view of one list. */
export interface ItemIndex {
  entries: IndexedItem[];
  uniqueIds: boolean | undefined;
  base: BaseSelection | undefined;
  /** The list and each of its items were frozen when indexed, so neither can have changed since. */
  frozen: boolean;
}

const indexes = new WeakMap<readonly ContentItem[], ItemIndex>();
// Entries by item, so a new list of mostly the same items (a history arriving part by part) is
// indexed without working out each item's time again.
const entryByItem = new WeakMap<ContentItem, IndexedItem>();

function indexEntry(item: ContentItem): IndexedItem {
  return {
    item,
    id: item.id,
    service: item.service,
    accountId: item.accountId,
    deleted: item.deleted,
    type: item.type,
    location: item.location,
    createdAt: item.createdAt,
    title: item.title,
    body: item.body,
    time: parseTime(item.createdAt),
    text: undefined,
    placeholderFor: undefined,
    placeholder: false,
  };
}

function entryFor(item: ContentItem): IndexedItem {
  const known = entryByItem.get(item);
  if (isCurrent(known, item)) return known;
  const entry = indexEntry(item);
  entryByItem.set(item, entry);
  return entry;
}

function isCurrent(entry: IndexedItem | undefined, item: ContentItem): entry is IndexedItem {
  return (
    entry !== undefined &&
    entry.item === item &&
    entry.id === item.id &&
    entry.service === item.service &&
    entry.accountId === item.accountId &&
    entry.deleted === item.deleted &&
    entry.type === item.type &&
    entry.location === item.location &&
    entry.createdAt === item.createdAt &&
    entry.title === item.title &&
    entry.body === item.body
  );
}

// A frozen list of frozen items cannot change, so its index needs no check against it; checking
// every member of 100,000 items costs more than the rest of a keystroke's plan.
function isFrozenList(items: readonly ContentItem[]): boolean {
  if (!Object.isFrozen(items)) return false;
  for (const item of items) if (!Object.isFrozen(item)) return false;
  return true;
}

// The index of the list, brought up to date with it: entries that no longer describe their item
// are made again, and anything derived from the whole list is dropped when one was.
function currentIndex(items: readonly ContentItem[]): ItemIndex {
  let index = indexes.get(items);
  if (index === undefined) {
    index = { entries: items.map(entryFor), uniqueIds: undefined, base: undefined, frozen: isFrozenList(items) };
    indexes.set(items, index);
    return index;
  }
  if (index.frozen) return index;
  let changed = index.entries.length !== items.length;
  if (changed) index.entries.length = items.length;
  for (let position = 0; position < items.length; position += 1) {
    const item = items[position] as ContentItem;
    if (!isCurrent(index.entries[position], item)) {
      index.entries[position] = entryFor(item);
      changed = true;
    }
  }
  if (changed) {
    index.uniqueIds = undefined;
    index.base = undefined;
  }
  return index;
}

function baseKey(filters: CleanupFilters): string {
  return JSON.stringify([
    filters.service,
    filters.accountId,
    filters.contentType,
    filters.from,
    filters.to,
    (filters.locationIncludes ?? "").trim().toLowerCase(),
  ]);
}

/**
 * The index of the list, checked against it and brought up to date. Call once per use and pass the
 * result on: the check reads every item.
 */
export function indexFor(items: readonly ContentItem[]): ItemIndex {
  return currentIndex(items);
}

/** Whether every item of the indexed list has its own `id`; worked out once per list. */
export function hasUniqueIds(index: ItemIndex): boolean {
  if (index.uniqueIds === undefined) {
    const seen = new Set<string>();
    for (const entry of index.entries) seen.add(entry.id);
    index.uniqueIds = seen.size === index.entries.length;
  }
  return index.uniqueIds;
}

/**
 * The entries that pass every filter but the keyword, with their newest-first order; remembered
 * until the list or those filters change.
 */
export function baseSelection(index: ItemIndex, filters: CleanupFilters): BaseSelection {
  const key = baseKey(filters);
  if (index.base !== undefined && index.base.key === key) return index.base;
  const matcher = itemMatcher({ ...filters, keyword: "" });
  const entries: IndexedItem[] = [];
  for (const entry of index.entries) {
    if (matcher.matchesBaseFields(entry, entry.time)) entries.push(entry);
  }
  const times = new Float64Array(entries.length);
  for (let position = 0; position < entries.length; position += 1)
    times[position] = (entries[position] as IndexedItem).time;
  const order = newestFirstOrder(times);
  const orderedTimes = new Float64Array(order.length);
  for (let rank = 0; rank < order.length; rank += 1) orderedTimes[rank] = times[order[rank] as number] as number;
  index.base = { key, entries, order, orderedTimes, keywordMatches: new Map() };
  return index.base;
}

/** Whether the entry's body carries the placeholder, by the given test; remembered per replacement text. */
export function carriesPlaceholder(
  entry: IndexedItem,
  replacementText: string,
  test: (body: string) => boolean,
): boolean {
  if (entry.placeholderFor !== replacementText) {
    entry.placeholder = test(entry.body);
    entry.placeholderFor = replacementText;
  }
  return entry.placeholder;
}

/** The entry's title and body for keyword search, lower-cased, made once. */
export function searchTextOf(entry: IndexedItem): string {
  if (entry.text === undefined) entry.text = `${entry.title ?? ""} ${entry.body}`.toLowerCase();
  return entry.text;
}

/** How many keywords' matches a base selection remembers. */
const rememberedKeywords = 8;

/**
 * Which entries of the base selection contain the lower-cased, trimmed `keyword` in their title or
 * body (1 for each that does). Remembered for the last few keywords, and worked out from the
 * longest remembered keyword that the new one contains: an entry without "pho" has no "phone", so
 * typing on tests only the previous matches, and deleting a letter finds its answer remembered.
 */
export function keywordMatches(base: BaseSelection, keyword: string): Uint8Array {
  const cache = base.keywordMatches;
  const known = cache.get(keyword);
  if (known !== undefined) {
    cache.delete(keyword);
    cache.set(keyword, known);
    return known;
  }
  let narrowed: Uint8Array | undefined;
  let narrowedFrom = "";
  for (const [earlier, matches] of cache) {
    if (earlier.length > narrowedFrom.length && keyword.includes(earlier)) {
      narrowed = matches;
      narrowedFrom = earlier;
    }
  }
  const { entries } = base;
  const matches = new Uint8Array(entries.length);
  for (let position = 0; position < entries.length; position += 1) {
    if (narrowed !== undefined && narrowed[position] === 0) continue;
    if (searchTextOf(entries[position] as IndexedItem).includes(keyword)) matches[position] = 1;
  }
  cache.set(keyword, matches);
  if (cache.size > rememberedKeywords) cache.delete(cache.keys().next().value as string);
  return matches;
}
