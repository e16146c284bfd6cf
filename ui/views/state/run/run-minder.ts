// Keeps a live run going while nobody watches it. A part that failed for a reason that passes by
// itself (Reddit out of reach or answering 5xx, the local service restarting) waits with a growing
// pause and resumes by itself; a run left `working` in the ledger by a page reload, a service
// restart or a Tidora that was killed resumes by itself once the page has its items and the sign-in
// is valid. It stops for the person only when it must: a lapsed sign-in (it goes on once the person
// signs in again), a full disk, another page driving the run, a refusal it cannot pass, or a run
// interrupted again and again in a short time. Timers only; one page thread; a retired session
// never resumes.
import type { RunFailureKind } from "../../../engine/index.ts";
import { passesByItself, retryDelayMs } from "../../../engine/index.ts";

/** Resumes counted against the limit below, kept across reloads in local storage. */
export const AUTO_RESUMES_KEY = "tidora.autoResumes";
/** A run resumed by itself this many times within `REPEAT_WINDOW_MS` waits for the person. */
export const REPEAT_LIMIT = 3;
export const REPEAT_WINDOW_MS = 10 * 60_000;
/** How often a run waiting for a new sign-in reads the connection again. */
const signInPollMs = 3000;

/** What a failed part shows and does next. */
export interface FailureDecision {
  /** The run status message. */
  message: string;
  /** Leave the run `working` in the ledger (it resumes by itself) rather than paused for the person. */
  keepWorking: boolean;
  /** When set, the run resumes by itself this many milliseconds from now. */
  retryInMs?: number;
  /** The log line said when it resumes. */
  cause?: string;
  /** Set when the run now waits for the person: the reason, for a notification. */
  needsPerson?: string;
}

/** "14:32": the local time of `at`, as the page shows a time of day. */
export function clockText(at: number): string {
  const d = new Date(at);
  return `${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}`;
}

export class RunMinder {
  private timer: ReturnType<typeof setTimeout> | undefined;
  private signInPoll: ReturnType<typeof setInterval> | undefined;
  private attempts = 0;
  /** True while the run waits for a new sign-in and should go on once there is one. */
  waitingForSignIn = false;
  /** The log line said when the run goes on after the sign-in. */
  signInCause: string | undefined;

  /** Reads the Reddit connection again while the run waits for a sign-in. */
  pollSignIn: (() => void) | undefined;

  constructor(
    private readonly storage: Storage | undefined,
    private readonly now: () => number = Date.now,
  ) {}

  /** True while a resume by itself is scheduled. */
  get waiting(): boolean {
    return this.timer !== undefined;
  }

  /** Drops a scheduled resume and a wait for the sign-in (the person acted, or the page closed). */
  cancel(): void {
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = undefined;
    this.waitingForSignIn = false;
    this.signInCause = undefined;
    if (this.signInPoll !== undefined) clearInterval(this.signInPoll);
    this.signInPoll = undefined;
  }

  /**
   * Waits for a valid sign-in, then resumes saying `cause`; meanwhile `poll` (which reads the
   * connection again) is called every few seconds, so a sign-in made elsewhere is seen.
   */
  waitForSignIn(cause: string | undefined, poll?: () => void): void {
    this.cancel();
    this.waitingForSignIn = true;
    this.signInCause = cause;
    if (poll) this.signInPoll = setInterval(poll, signInPollMs);
  }

  /** The run ended (finished or stopped): its interruptions no longer count. */
  runEnded(): void {
    this.cancel();
    this.attempts = 0;
    this.writeResumes([]);
  }

  /** The run moved an item on: the next outage starts again from the shortest pause. */
  noteProgress(): void {
    this.attempts = 0;
  }

  /** Decides what a live run's part that failed with `kind` shows and does next. */
  afterFailure(kind: RunFailureKind, text: string): FailureDecision {
    if (kind === "needsSignIn") {
      const cause = "Resumed by itself after the new sign-in.";
      this.waitForSignIn(cause, this.pollSignIn);
      const message =
        "Paused until you sign in to Reddit again: the sign-in has lapsed. The run goes on by itself then.";
      return { message, keepWorking: true, cause, needsPerson: message };
    }
    if (!passesByItself(kind)) {
      const message =
        kind === "diskFull" || kind === "takenOver"
          ? text
          : `Paused for you: ${text.replace(/\.+$/, "")}. Resume to go on.`;
      return { message, keepWorking: false, needsPerson: message };
    }
    // An interruption counts once, at its first failure; its retries and the lost lease that
    // follows a restart are the same interruption.
    if (kind === "serviceGone" && this.attempts === 0) {
      const held = this.heldBack(text);
      if (held) return held;
    }
    this.attempts += 1;
    const delay = kind === "notDriving" ? 300 : retryDelayMs(this.attempts);
    const at = clockText(this.now() + delay);
    if (kind === "changeUnderWay") {
      return {
        message: `A change sent before is still on its way to Reddit; trying again at ${at}.`,
        keepWorking: true,
        retryInMs: delay,
        cause: "Trying the item again.",
      };
    }
    if (kind === "redditUnavailable") {
      return {
        message: `Reddit cannot be reached; trying again at ${at}.`,
        keepWorking: true,
        retryInMs: delay,
        cause: "Reddit answered again; the run goes on.",
      };
    }
    return {
      message:
        kind === "notDriving"
          ? "Tidora's local service restarted; the run goes on."
          : `Tidora's local service is not answering; trying again at ${at}.`,
      keepWorking: true,
      retryInMs: delay,
      cause: "Resumed by itself after Tidora's local service restarted.",
    };
  }

  /**
   * At the page's start, for a run the ledger holds `working`: the line said when it resumes by
   * itself, or a decision to wait for the person when it was interrupted again and again.
   */
  atStart(driven: boolean | undefined): FailureDecision {
    const cause = driven
      ? "Resumed by itself after Tidora's page was reloaded."
      : "Resumed by itself after Tidora was started again.";
    return this.heldBack("Tidora stopped or its page was reloaded") ?? { message: "", keepWorking: true, cause };
  }

  /** Calls `resume` after `ms`, once; a later schedule replaces an earlier one. */
  schedule(ms: number, resume: () => void): void {
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = undefined;
      resume();
    }, ms);
  }

  // Counts one more resume by itself; past the limit, the decision to wait for the person.
  private heldBack(reason: string): FailureDecision | undefined {
    const now = this.now();
    const recent = this.readResumes().filter((at) => now - at < REPEAT_WINDOW_MS);
    if (recent.length >= REPEAT_LIMIT) {
      this.writeResumes([]);
      const message = `Waiting for you: the run was interrupted ${recent.length + 1} times within ${REPEAT_WINDOW_MS / 60_000} minutes (${reason.replace(/\.+$/, "")}). Resume to go on.`;
      return { message, keepWorking: false, needsPerson: message };
    }
    this.writeResumes([...recent, now]);
    return undefined;
  }

  private readResumes(): number[] {
    try {
      const parsed: unknown = JSON.parse(this.storage?.getItem(AUTO_RESUMES_KEY) ?? "[]");
      return Array.isArray(parsed) ? parsed.filter((at): at is number => typeof at === "number") : [];
    } catch {
      return [];
    }
  }

  private writeResumes(list: number[]): void {
    try {
      if (list.length === 0) this.storage?.removeItem(AUTO_RESUMES_KEY);
      else this.storage?.setItem(AUTO_RESUMES_KEY, JSON.stringify(list));
    } catch {
      // A full storage only loses the count; the run still resumes.
    }
  }
}
