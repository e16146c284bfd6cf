// The one shared state of the page, below the frame and the screens. Every screen reads these
// signals and changes them only through the actions of its own module (frame, accounts, editor, run
// control, saved copies). Everything runs on the page's single script thread; signals are plain values replaced
// whole, never changed in place.
//
// Run control plugs in through `registerRunControl`: the run button of the editor and the buttons of
// the run status box call `startCleanup`, `pauseCleanup` and `stopCleanup` below, which forward to
// whatever run control registered. What runs when the page starts is listed in `views/main.tsx`.
import { batch, computed, signal } from "@preact/signals";
import type { ReadonlySignal, Signal } from "@preact/signals";
import {
  buildCleanupPlan,
  dedupeAccounts,
  defaultCleanupJob,
  filtersAccountKey,
  isRedditLiveAccount,
  makePlanKey,
  serviceAccountKey,
} from "../../engine/index.ts";
import type {
  ArchiveRecord,
  CleanupJob,
  CleanupPlan,
  ContentItem,
  LogEntry,
  LogLevel,
  LocalBrowserStatus,
  RedditConfig,
  RedditStatus,
  ServiceAccount,
} from "../../engine/index.ts";
import { idleRunStatus } from "./run-types.ts";
import type { PausedRun, PreviewRecord, QueueItem, RunStatus } from "./run-types.ts";
import { pausedJobAccount } from "./paused-job-account.ts";

/** The sections of the sidebar, in their order. */
/** The sections of the page; `report` is one run's report, opened from a run or Saved Copies. */
export type SectionId = "overview" | "accounts" | "cleanup" | "archive" | "report";

/** One run diagnostic: newest first in `diagnostics`. */
export interface DiagnosticEntry {
  /** "diagnostic-<ms>-<random hex>". */
  id: string;
  /** Local "HH:MM". */
  time: string;
  level: LogLevel;
  title: string;
  /** The given text, or any other value as JSON with two-space indentation. */
  detail: string;
}

/** The writable members of the shared state. "None" is `undefined` throughout. */
export interface SharedState {
  activeView: Signal<SectionId>;
  allAccounts: Signal<ServiceAccount[]>;
  items: Signal<ContentItem[]>;
  savedCopies: Signal<ArchiveRecord[]>;
  logs: Signal<LogEntry[]>;
  diagnostics: Signal<DiagnosticEntry[]>;
  job: Signal<CleanupJob>;
  redditConfig: Signal<RedditConfig | undefined>;
  redditStatus: Signal<RedditStatus | undefined>;
  localBrowserStatus: Signal<LocalBrowserStatus | undefined>;
  loading: Signal<boolean>;
  connectionError: Signal<string | undefined>;
  loadedAccountIds: Signal<string[]>;
  /** A history load that shows its items as they arrive: whose, and how many it has found. */
  historyProgress: Signal<{ accountId: string; loaded: number } | undefined>;
  localBrowserLoading: Signal<boolean>;
  autoImporting: Signal<boolean>;
  authenticatorOpen: Signal<boolean>;
  runStatus: Signal<RunStatus>;
  queueItems: Signal<QueueItem[]>;
  /** Set from local storage by run control when the page starts. */
  pausedRun: Signal<PausedRun | undefined>;
  previewRun: Signal<PreviewRecord | undefined>;
}

/** Values derived from the shared state, recomputed whenever their inputs change. */
export interface DerivedState {
  /** The de-duplicated Reddit accounts, in order. */
  accounts: ReadonlySignal<ServiceAccount[]>;
  selectedAccount: ReadonlySignal<ServiceAccount | undefined>;
  plan: ReadonlySignal<CleanupPlan>;
  planKey: ReadonlySignal<string>;
  /** A run is planning, running, saving or paused. */
  busy: ReadonlySignal<boolean>;
  processingMessage: ReadonlySignal<string | undefined>;
  /** The selected account's history is loading automatically on Clean Up. */
  contentLoading: ReadonlySignal<boolean>;
}

function initialState(): { [K in keyof SharedState]: SharedState[K] extends Signal<infer T> ? T : never } {
  return {
    activeView: "cleanup",
    allAccounts: [],
    items: [],
    savedCopies: [],
    logs: [],
    diagnostics: [],
    job: defaultCleanupJob(),
    redditConfig: undefined,
    redditStatus: undefined,
    localBrowserStatus: undefined,
    loading: false,
    connectionError: undefined,
    loadedAccountIds: [],
    historyProgress: undefined,
    localBrowserLoading: false,
    autoImporting: false,
    authenticatorOpen: false,
    runStatus: idleRunStatus(),
    queueItems: [],
    pausedRun: undefined,
    previewRun: undefined,
  };
}

function createState(): SharedState {
  const initial = initialState();
  return Object.fromEntries(
    Object.entries(initial).map(([key, value]) => [key, signal(value)]),
  ) as unknown as SharedState;
}

const state = createState();

function findSelectedAccount(visible: readonly ServiceAccount[]): ServiceAccount | undefined {
  const job = state.job.value;
  const id = job.filters.accountId;
  const exact =
    state.allAccounts.value.find((account) => account.id === id) ?? visible.find((account) => account.id === id);
  if (exact) return exact;
  const key = filtersAccountKey(job.filters);
  const byKey = visible.find((account) => serviceAccountKey(account) === key);
  if (byKey) return byKey;
  if (state.runStatus.value.phase === "paused" && state.pausedRun.value) return pausedJobAccount(job);
  return undefined;
}

/** True when the account's history is in the page: loaded since start, or items of it are present. */
export function historyLoaded(accountId: string): boolean {
  return (
    state.loadedAccountIds.value.includes(accountId) || state.items.value.some((item) => item.accountId === accountId)
  );
}

const accounts = computed(() =>
  dedupeAccounts(state.allAccounts.value).filter((account) => account.service === "reddit"),
);
const selectedAccount = computed(() => findSelectedAccount(accounts.value));
const plan = computed(() => buildCleanupPlan(state.job.value, state.items.value));
// A key worked out ahead in slices (`keepWarmedPlanKey`) stands for this very job and list of items.
let warmedPlanKey: { job: CleanupJob; items: readonly ContentItem[]; key: string } | undefined;
const planKey = computed(() => {
  const job = state.job.value;
  const items = plan.value.items;
  const warmed = warmedPlanKey;
  return warmed && warmed.job === job && warmed.items === items ? warmed.key : makePlanKey(job, items);
});

/** Keeps `key`, worked out for `job` and `items`, for the plan key to give while they are the plan's. */
export function keepWarmedPlanKey(job: CleanupJob, items: readonly ContentItem[], key: string): void {
  warmedPlanKey = { job, items, key };
}
const busy = computed(() => {
  const phase = state.runStatus.value.phase;
  return phase === "planning" || phase === "running" || phase === "saving" || phase === "paused";
});
const processingMessage = computed(() => {
  if (state.authenticatorOpen.value || state.autoImporting.value) return "Waiting for Reddit sign-in.";
  if (state.localBrowserLoading.value) return "Opening Reddit sign-in.";
  return undefined;
});
const contentLoading = computed(() => {
  const account = selectedAccount.value;
  // While a load shows its first items, the history is still loading although items are present.
  const partial = state.historyProgress.value?.accountId === account?.id;
  return (
    state.activeView.value === "cleanup" &&
    account !== undefined &&
    isRedditLiveAccount(account) &&
    ((state.loading.value && !historyLoaded(account.id)) || partial)
  );
});

/** The shared state and its derived values. */
export const store: SharedState & DerivedState = {
  ...state,
  accounts,
  selectedAccount,
  plan,
  planKey,
  busy,
  processingMessage,
  contentLoading,
};

/** The actions run control provides to the editor and the run status box. */
export interface RunControl {
  run: () => void | Promise<void>;
  pause: () => void;
  stop: () => void;
  /** The person chose another account: a paused run of another account steps aside (it stays
   * paused in the ledger), and this account's unfinished run is offered. */
  accountChosen?: (accountId: string) => void | Promise<void>;
}

let runControl: RunControl | null = null;

/** Installs run control; the run, pause and stop buttons call it from then on. */
export function registerRunControl(control: RunControl): void {
  runControl = control;
}

/** The run button and "Resume": starts, promotes or resumes a run through run control. */
export function startCleanup(): void {
  void runControl?.run();
}

/** Starts a run as the run button does and resolves once that part of it has ended. */
export function runCleanupNow(): Promise<void> {
  return Promise.resolve(runControl?.run());
}

/** "Pause": asks run control to pause after the current item. */
export function pauseCleanup(): void {
  runControl?.pause();
}

/** Tells run control that the person chose the account `accountId`. */
export function accountChosen(accountId: string): Promise<void> {
  return Promise.resolve(runControl?.accountChosen?.(accountId));
}

/** "Stop": asks run control to stop after the current item, or drops a paused run. */
export function stopCleanup(): void {
  runControl?.stop();
}

const resetHooks: (() => void)[] = [];

/** Registers bookkeeping that `resetStore` clears as well (timers, attempted-load sets). */
export function onStoreReset(hook: () => void): void {
  resetHooks.push(hook);
}

/** Puts every member of the shared state back to its initial value; for tests and a fresh page. */
export function resetStore(): void {
  const initial = initialState();
  batch(() => {
    for (const [key, value] of Object.entries(initial)) {
      (state[key as keyof SharedState] as Signal<unknown>).value = value;
    }
  });
  for (const hook of resetHooks) hook();
}
