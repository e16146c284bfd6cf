// The Saved Copies screen's view of the copies the service keeps: one page at a time, newest first,
// searched in the service. The page holds only the copies it shows; going on asks the service for
// the next page by its cursor, and going back for a page it has seen by the cursor it came with.
import { useEffect, useRef, useState } from "preact/hooks";
import { listSavedCopyPage } from "../../engine/index.ts";
import type { ArchiveRecord } from "../../engine/index.ts";
import { store } from "../state/store.ts";

/** Copies per page. */
export const SAVED_COPIES_PAGE_SIZE = 50;
/** Only copies of signed-in Reddit accounts are shown. */
export const LIVE_REDDIT_ACCOUNTS = "reddit-live:";

/** The copies shown: the chosen signed-in account's, else every signed-in account's. */
export function copiesAccount(): string {
  const id = store.selectedAccount.value?.id ?? "";
  return id.startsWith(LIVE_REDDIT_ACCOUNTS) ? id : LIVE_REDDIT_ACCOUNTS;
}
/** How long typing may pause before the search is sent. */
export const SEARCH_PAUSE_MS = 200;

export interface SavedCopyPagesView {
  records: ArchiveRecord[];
  /** Every saved copy, counted by the service; null until known. */
  total: number | null;
  /** 0 for the newest page. */
  pageIndex: number;
  hasOlder: boolean;
  older(): void;
  newer(): void;
}

/** The page of copies for `search`, kept up to date when a run saves new copies. */
export function useSavedCopyPages(search: string): SavedCopyPagesView {
  const [records, setRecords] = useState<ArchiveRecord[]>([]);
  const [total, setTotal] = useState<number | null>(null);
  // The cursor each page seen so far started from (the first page has none).
  const [starts, setStarts] = useState<(string | undefined)[]>([undefined]);
  const [pageIndex, setPageIndex] = useState(0);
  const [next, setNext] = useState<string | null>(null);
  const asked = useRef(0);
  // The copies a run just saved land in the store; their arrival means the newest page changed.
  const newlySaved = store.savedCopies.value;
  const account = copiesAccount();

  async function load(index: number, cursor: string | undefined, words: string) {
    const ticket = ++asked.current;
    try {
      const page = await listSavedCopyPage({
        limit: SAVED_COPIES_PAGE_SIZE,
        ...(cursor !== undefined ? { cursor } : {}),
        search: words,
        accountPrefix: account,
        // Counted on the first page of the list; a search keeps the count it had.
        total: index === 0 && words.trim() === "",
      });
      if (ticket !== asked.current) return; // a later request has been sent
      setRecords(page.records);
      setNext(page.nextCursor);
      setPageIndex(index);
      if (page.total !== undefined) setTotal(page.total);
    } catch {
      // The service did not answer: the page stays as it is.
    }
  }

  useEffect(() => {
    const timer = setTimeout(
      () => {
        setStarts([undefined]);
        void load(0, undefined, search);
      },
      search.trim() === "" ? 0 : SEARCH_PAUSE_MS,
    );
    return () => clearTimeout(timer);
  }, [search, newlySaved, account]);

  return {
    records,
    total,
    pageIndex,
    hasOlder: next !== null,
    older() {
      if (next === null) return;
      const index = pageIndex + 1;
      setStarts((seen) => [...seen.slice(0, index), next]);
      void load(index, next, search);
    },
    newer() {
      if (pageIndex === 0) return;
      void load(pageIndex - 1, starts[pageIndex - 1], search);
    },
  };
}
