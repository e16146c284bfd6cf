// The cleanup engine's one public surface: every record type and operation the views use.
// Views and tests import from here only, never from the modules behind it.

export type {
  CleanupAction,
  CleanupFilters,
  CleanupJob,
  ContentItem,
  ContentType,
  KeepRules,
  ServiceAccount,
  ServiceName,
} from "./records";
export {
  defaultCleanupJob,
  defaultReplacementText,
  deletesItem,
  isDiscordLiveAccount,
  isRedditLiveAccount,
  replacesText,
  savesCopies,
} from "./records";
export {
  accountMatchKey,
  accountScore,
  bareAccountName,
  dedupeAccounts,
  filtersAccountKey,
  normalizeAccountId,
  sameAccount,
  serviceAccountKey,
} from "./accounts";
export { dayEndTime, dayStartTime, localDayText } from "./dates";
export type { FilterOptions } from "./filters";
export { countByType, filterItems, sortNewestFirst } from "./filters";

export type { CleanupPlan, HeldItem } from "./plan";
export { buildCleanupPlan, makePlanKey, minimumReplacementLength } from "./plan";
export { prepareKeywordSearch } from "./keyword-warmup";
export { forEachInSlices } from "./page-turns";
export { makePlanKeyInSlices } from "./plan-key-slices";
export { onlyKeptSince } from "./kept-since";
export { containsLinkOrDomain, isPlaceholderText, normalizeText } from "./text";
export { itemLink } from "./item-link";
export { canRestore, restorableCopies, restoreJob } from "./restore";
export type { KeepReason, KeptCounts, ParsedField, PlanRow } from "./keep-rules";
export {
  ageCutoff,
  hasKeepRules,
  keptReason,
  keptSummary,
  maximumAgeDays,
  parseAgeDays,
  parseMinScore,
  parseSubredditList,
  planRows,
  subredditKey,
  withKeptItem,
} from "./keep-rules";
export {
  characterCount,
  replacementFor,
  replacementLimitFor,
  replacementLimits,
  replacementTextProblem,
  variedReplacement,
} from "./replacement";

export type {
  ArchiveRecord,
  LogEntry,
  LogLevel,
  RunCheckpoint,
  RunMetrics,
  RunOptions,
  RunOutcome,
  RunPhase,
  RunProgress,
  RunSummary,
} from "./run-records";
export { runCleanup } from "./runner";
export { classifyRunFailure, passesByItself, retryDelayMs } from "./run-failure";
export type { RunFailureKind } from "./run-failure";
export { collapsedItemText, itemWords } from "./item-words";
export type { UnreplaceableChoice, UnreplaceableCounts, UnreplaceableKind } from "./replaceability";
export {
  cannotBeReplaced,
  noUnreplaceable,
  unreplaceableKind,
  unreplaceableNoun,
  unreplaceableReason,
  unreplaceableTotal,
} from "./replaceability";
export { savedCopyExportFileNames } from "./saved-copy-format";
export { makeSavedCopy, makeRunLogEntry, mergeRunSummaries, runMetrics } from "./run-summary";

export type { ActionResult, Connector, ConnectorCapabilities, RateLimitState } from "./connectors/connector";
export { RedditConnector } from "./connectors/reddit-connector";
export { DiscordConnector } from "./connectors/discord-connector";
export { MockConnector } from "./connectors/mock-connector";
export type { ConnectorChoice } from "./connectors/choose-connector";
export { chooseConnector } from "./connectors/choose-connector";

export type {
  BrowserLoginStart,
  BrowserSessionStatus,
  DiscordGuild,
  DiscordStatus,
  JsonObject,
  LocalBrowserStatus,
  LocalRequestInit,
  RecordedRun,
  RecordedRunResponse,
  RedditConfig,
  RedditItemsResponse,
  RedditStatus,
  SignInStart,
} from "./api-client/types";
export {
  historyTimeoutMessage,
  LocalApiError,
  localApiBase,
  localApiDownload,
  localApiRequest,
  localApiSend,
  localHistoryRequest,
  localHistoryTimeoutMs,
} from "./api-client/request";
export {
  disconnectReddit,
  deleteDiscordMessage,
  deleteRedditItem,
  editRedditItem,
  fetchRedditItems,
  getDiscordBrowserStatus,
  getDiscordConfig,
  getDiscordStatus,
  getLocalBrowserStatus,
  getRedditBrowserSession,
  getRedditConfig,
  getRedditStatus,
  listJobLogs,
  listSavedCopies,
  listDiscordItems,
  listSavedCopyPage,
  openRedditBrowserLogin,
  readRedditItemsInParts,
  recordJobRun,
} from "./api-client/endpoints";
export type {
  HistoryLoadProgress,
  HistoryLoadRead,
  HistoryPartRead,
  SavedCopyPage,
  SavedCopyPageRequest,
} from "./api-client/endpoints";
export { fetchRedditItemsInParts, matchingItemsOf } from "./reddit-items";
export type { RedditAccounts } from "./api-client/account-endpoints";
export {
  disconnectRedditAccount,
  listRedditAccounts,
  redditUserOf,
  selectRedditAccount,
} from "./api-client/account-endpoints";
export { startProviderSignIn, startRedditSignIn } from "./api-client/sign-in";
export type {
  DrivenRun,
  LedgerCounts,
  LedgerItem,
  LedgerItemFilter,
  LedgerItemState,
  LedgerRun,
} from "./api-client/ledger-endpoints";
export {
  allRunItems,
  changeItem,
  checkRunItems,
  claimRun,
  finishRun,
  isCopyNotSaved,
  isChangeInFlight,
  isRefusedForGood,
  pauseRun,
  recentRuns,
  recordOutcome,
  registerRun,
  runHead,
  runItems,
  saveCopy,
  stopRun,
  unfinishedRun,
} from "./api-client/ledger-endpoints";
export type { ExportFormat, Preset } from "./api-client/control-endpoints";
export { deletePreset, exportSavedCopies, listPresets, renamePreset, savePreset } from "./api-client/control-endpoints";
export type { ImportFile, ImportSession, ImportStatus } from "./api-client/import-endpoints";
export { finishImport, getImportStatus, sendImportSlice, startImport } from "./api-client/import-endpoints";
export type { ImportSending } from "./api-client/import-transport";
export {
  followImport,
  importPollMs,
  importSliceBytes,
  importStillReading,
  sendExportFiles,
} from "./api-client/import-transport";
export { isRetryableLocalError } from "./api-client/retryable";
export type { ReportOutcome, ReportPage, ReportRow } from "./api-client/report-endpoints";
export { exportRunReport, reportOutcomes, runReport } from "./api-client/report-endpoints";
export type { CheckAgain, RunVerification, UnverifiedItem } from "./api-client/verify-endpoints";
export {
  cameBackItems,
  checkAgainStatus,
  runVerification,
  startCheckAgain,
  unverifiedItems,
  verifyRunNow,
} from "./api-client/verify-endpoints";
export type { DownloadEnded, ServiceFailure, ShellBridge } from "./shell-bridge";
export {
  endBackgroundStart,
  isInsideDesktopShell,
  onDownloadEnded,
  readServiceFailure,
  shellBridge,
} from "./shell-bridge";
export type { DueState, ScheduleRepeat, ScheduleTiming } from "./schedule-times";
export {
  dayTextInZone,
  dueState,
  isKnownTimeZone,
  lastDueAtOrBefore,
  nextDueAfter,
  timingProblems,
  zoneOffsetMs,
} from "./schedule-times";
export {
  RefusalStreak,
  defaultLimitFloor,
  overLimitReason,
  refusalsInARowAllowed,
  scheduledRunLimit,
} from "./schedule-rules";
export type {
  BackgroundStartState,
  PresetSchedule,
  ScheduleEntry,
  ScheduleRunRecord,
  ScheduleRunState,
} from "./api-client/schedule-endpoints";
export {
  deleteSchedule,
  listSchedules,
  recordScheduleRun,
  saveSchedule,
  setBackgroundStart,
} from "./api-client/schedule-endpoints";

export {
  archivedVoteReason,
  isTrace,
  isUnchangeableVote,
  traceActionNames,
  traceDoneWords,
  traceNouns,
  tracedThing,
  voteDirection,
} from "./traces";
export { isTraceType, traceTypes } from "./records";
export type { TraceType } from "./records";
export { isDistinguished, isGilded, savedThings } from "./keep-rules";
