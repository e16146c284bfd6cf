// Manual activity-log entries and run diagnostics, the two lists the page adds to on behalf of
// every screen. New entries always go to the front.
import type { LogEntry, LogLevel } from "../../engine/index.ts";
import { store } from "./store.ts";
import type { DiagnosticEntry } from "./store.ts";

/** The local time as 24-hour "HH:MM". */
export function clockTime(now: Date = new Date()): string {
  return `${String(now.getHours()).padStart(2, "0")}:${String(now.getMinutes()).padStart(2, "0")}`;
}

function uniqueSuffix(): string {
  return `${Date.now()}-${Math.floor(Math.random() * 0x100000000).toString(16)}`;
}

/** A new manual log entry ("manual-log-<ms>-<hex>"), not yet in the log. */
export function makeManualLogEntry(level: LogLevel, message: string): LogEntry {
  return { id: `manual-log-${uniqueSuffix()}`, time: clockTime(), level, message };
}

/** Puts a manual entry with this level and text in front of the activity log. */
export function addLog(level: LogLevel, message: string): void {
  store.logs.value = [makeManualLogEntry(level, message), ...store.logs.value];
}

/** Puts a diagnostic in front of the diagnostics; a detail that is not text is written as JSON. */
export function addDiagnostic(level: LogLevel, title: string, detail: unknown): void {
  const entry: DiagnosticEntry = {
    id: `diagnostic-${uniqueSuffix()}`,
    time: clockTime(),
    level,
    title,
    detail: typeof detail === "string" ? detail : (JSON.stringify(detail, null, 2) ?? String(detail)),
  };
  store.diagnostics.value = [entry, ...store.diagnostics.value];
}

/**
 * True for the network layer's own failure of a request (no answer at all: "Failed to fetch",
 * "Load failed", "NetworkError ..."), as opposed to an answer that carries an error.
 */
export function isNetworkFailure(failure: unknown): boolean {
  return failure instanceof TypeError && /fetch|load failed|network/i.test(failure.message);
}

const networkFailureListeners: (() => void)[] = [];

/** Calls the listener whenever `failureText` meets a request the local service did not answer. */
export function onNetworkFailure(listener: () => void): void {
  networkFailureListeners.push(listener);
}

/**
 * The text of a failure: an error's own message (even when empty), else the fallback sentence. The
 * network layer's bare words are explained, keeping them in parentheses for a bug report.
 */
export function failureText(failure: unknown, fallback: string): string {
  if (isNetworkFailure(failure)) {
    for (const listener of networkFailureListeners) listener();
    return `Tidora's local service did not answer (${(failure as Error).message}).`;
  }
  return failure instanceof Error ? failure.message : fallback;
}
