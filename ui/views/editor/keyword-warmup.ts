// The keyword search made ready behind each newly loaded history, so that the first key typed in
// the keyword field costs no more than the next ones.
import { effect } from "@preact/signals";
import { prepareKeywordSearch } from "../../engine/index.ts";
import { store } from "../state/store.ts";

/** From the page's start to its close: a history that arrives gets its search texts in slices. */
export function startKeywordWarmup(): () => void {
  let current = 0;
  const stopEffect = effect(() => {
    const items = store.items.value;
    const mine = (current += 1);
    void prepareKeywordSearch(items, () => mine !== current);
  });
  return () => {
    current += 1;
    stopEffect();
  };
}
