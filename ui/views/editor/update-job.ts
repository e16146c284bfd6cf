// Changes the form makes to the shared job; each replaces the job at once.
import type { CleanupAction, CleanupFilters } from "../../engine/index.ts";
import { store } from "../state/store.ts";

/** Replaces some of the job's filters. */
export function updateFilters(changes: Partial<CleanupFilters>): void {
  const job = store.job.value;
  store.job.value = { ...job, filters: { ...job.filters, ...changes } };
}

/** Sets the job's action. */
export function setAction(action: CleanupAction): void {
  store.job.value = { ...store.job.value, action };
}

/** Flips "Preview before changing anything" or "Save a copy first". */
export function toggleJobFlag(flag: "dryRun" | "archiveFirst"): void {
  const job = store.job.value;
  store.job.value = { ...job, [flag]: !job[flag] };
}

/** What a Replace + delete job does with posts that cannot be replaced: delete them, or leave them. */
export function setUnreplaceable(choice: "delete" | "leave"): void {
  const { unreplaceable: _old, ...job } = store.job.value;
  store.job.value = choice === "leave" ? { ...job, unreplaceable: "leave" } : job;
}

/** The keep rules that are a yes or no. */
export type KeepFlag = "keepSaved" | "keepGilded" | "keepDistinguished" | "keepUpvotes";

/** Flips one of them; off leaves the member out, so presets and plan keys stay as they were. */
export function setKeepFlag(flag: KeepFlag): void {
  const job = store.job.value;
  const { [flag]: was, ...rest } = job.keep ?? {};
  store.job.value = { ...job, keep: was === true ? rest : { ...rest, [flag]: true } };
}
