// Why a live run's step failed, in the few kinds run control acts on. What passes by itself (Reddit
// out of reach, timing out or answering 5xx; the local service gone or restarted; the run's lease
// lost with that restart) is waited out and tried again; the rest needs the person (a lapsed
// sign-in, a full disk, another page driving the run, a refusal Tidora cannot pass). The service
// says which in its answer's `code`; a request that never reached the service is the network
// layer's TypeError.
import { LocalApiError } from "./api-client/request";

export type RunFailureKind =
  /** Reddit could not be reached, timed out, answered 5xx or kept limiting. */
  | "redditUnavailable"
  /** Tidora's local service did not answer, or answered with its own passing trouble. */
  | "serviceGone"
  /** The service no longer knows this page as the run's driver (it restarted): claim it again. */
  | "notDriving"
  /** A change of the item sent before (by a page since reloaded) is still on its way to Reddit. */
  | "changeUnderWay"
  /** Reddit no longer accepts the sign-in. */
  | "needsSignIn"
  /** The saved copy could not be written (a full disk). */
  | "diskFull"
  /** Another page took the run over. */
  | "takenOver"
  /** Anything else the person has to look at. */
  | "needsPerson";

const byCode: Record<string, RunFailureKind> = {
  reddit_unavailable: "redditUnavailable",
  outcome_unknown: "redditUnavailable",
  not_driving: "notDriving",
  in_flight: "changeUnderWay",
  needs_sign_in: "needsSignIn",
  copy_not_saved: "diskFull",
  not_configured: "needsPerson",
  refused: "needsPerson",
  not_editable: "needsPerson",
};

/** The kind of a failure thrown by a run's step. */
export function classifyRunFailure(error: unknown): RunFailureKind {
  if (error instanceof TypeError) return "serviceGone";
  if (!(error instanceof LocalApiError)) return "needsPerson";
  const code = error.body["code"];
  if (typeof code === "string" && byCode[code] !== undefined) return byCode[code];
  if (error.status === 429 || error.status === 502 || error.status === 504) return "redditUnavailable";
  if (error.status === 401) return "needsSignIn";
  if (error.status === 507) return "diskFull";
  if (error.status === 409) return "takenOver";
  // The service's own passing trouble (a busy database, a restart under way).
  if (error.status === 500 || error.status === 503) return "serviceGone";
  return "needsPerson";
}

/** True for the kinds a run waits out and then tries again without the person. */
export function passesByItself(kind: RunFailureKind): boolean {
  return kind === "redditUnavailable" || kind === "serviceGone" || kind === "notDriving" || kind === "changeUnderWay";
}

/**
 * The pause before try number `attempt` (1 for the first) after a failure that passes by itself:
 * 5 s doubling to at most 3 minutes, with up to a fifth of it added or taken at random so that a
 * fleet of waits does not come back in step. `random` is Math.random unless a test gives one.
 */
export function retryDelayMs(attempt: number, random: () => number = Math.random): number {
  const base = Math.min(5000 * 2 ** Math.max(0, attempt - 1), 180_000);
  return Math.round(base * (0.8 + 0.4 * random()));
}
