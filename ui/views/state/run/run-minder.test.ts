import { describe, expect, it } from "vitest";
import { LocalApiError, classifyRunFailure } from "../../../engine/index.ts";
import { AUTO_RESUMES_KEY, RunMinder } from "./run-minder.ts";

const answer = (status: number, code?: string) =>
  new LocalApiError("Reddit could not be reached.", status, code === undefined ? {} : { code });

describe("minding a live run nobody watches", () => {
  it.each([
    [answer(502, "reddit_unavailable"), "redditUnavailable", true],
    [answer(504, "outcome_unknown"), "redditUnavailable", true],
    [new TypeError("Failed to fetch"), "serviceGone", true],
    [answer(409, "not_driving"), "notDriving", true],
    [answer(409, "in_flight"), "changeUnderWay", true],
    [answer(401, "needs_sign_in"), "needsSignIn", false],
    [answer(507, "copy_not_saved"), "diskFull", false],
    [answer(409), "takenOver", false],
    [answer(400), "needsPerson", false],
  ])("%s is %s", (error, kind, retries) => {
    expect(classifyRunFailure(error)).toBe(kind);
    const decision = new RunMinder(undefined).afterFailure(classifyRunFailure(error), "Reddit could not be reached.");
    expect(decision.retryInMs !== undefined).toBe(retries);
    // Only what needs the person is told as such; a lapsed sign-in still goes on by itself after it.
    expect(decision.needsPerson !== undefined).toBe(!retries);
    expect(decision.keepWorking).toBe(retries || kind === "needsSignIn");
  });

  it("waits longer after each failed try, says when it tries next, and starts again after progress", () => {
    const now = new Date(2027, 0, 3, 14, 30, 0).getTime();
    const minder = new RunMinder(undefined, () => now);
    const delays: number[] = [1, 2, 3, 4, 5, 6, 7, 8].map(
      () => minder.afterFailure("redditUnavailable", "x").retryInMs ?? 0,
    );
    const [first = 0, , , fourth = 0, , , , last = 0] = delays;
    expect(first).toBeGreaterThanOrEqual(4000);
    expect(first).toBeLessThanOrEqual(6000);
    expect(fourth).toBeGreaterThan(first * 4);
    expect(Math.max(...delays)).toBeLessThanOrEqual(180_000 * 1.2);
    expect(last).toBeGreaterThanOrEqual(180_000 * 0.8);
    minder.noteProgress();
    const next = minder.afterFailure("redditUnavailable", "x");
    expect(next.retryInMs).toBeLessThanOrEqual(6000);
    expect(next.message).toMatch(/^Reddit cannot be reached; trying again at 14:30\.$/);
  });

  it("waits for the person once a run was interrupted again and again within ten minutes, across reloads", () => {
    let now = 1_000_000;
    const storage = new Map<string, string>();
    const local = {
      getItem: (key: string) => storage.get(key) ?? null,
      setItem: (key: string, value: string) => void storage.set(key, value),
      removeItem: (key: string) => void storage.delete(key),
    } as unknown as Storage;
    // Each page is a new minder over the same storage, as after a reload.
    const decisions = [0, 1, 2, 3].map(() => {
      now += 60_000;
      return new RunMinder(local, () => now).atStart(true);
    });
    expect(decisions.slice(0, 3).map((d) => d.cause)).toEqual(
      Array(3).fill("Resumed by itself after Tidora's page was reloaded."),
    );
    expect(decisions[3]?.needsPerson).toMatch(/^Waiting for you: the run was interrupted 4 times within 10 minutes/);
    expect(storage.has(AUTO_RESUMES_KEY)).toBe(false);
    // Long apart, interruptions do not add up; a run that ended forgets them.
    now += 11 * 60_000;
    expect(new RunMinder(local, () => now).atStart(false).cause).toBe(
      "Resumed by itself after Tidora was started again.",
    );
  });
});
