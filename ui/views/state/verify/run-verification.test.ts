import { describe, expect, it } from "vitest";
import type { RunVerification } from "../../../engine/index.ts";
import { notHeldWords, readingWords, stillReading, verifiedWords } from "./run-verification.ts";

const done = (over: Partial<RunVerification>): RunVerification => ({
  runId: 7,
  state: "done",
  total: 2400,
  checked: 2400,
  verified: 2400,
  stillVisible: 0,
  unchanged: 0,
  ...over,
});

describe("the words of a run's read-back", () => {
  it("says what held and what did not, with the numbers written out", () => {
    const cases: [Partial<RunVerification>, string, string | undefined][] = [
      [{}, "2,400 verified", undefined],
      [{ verified: 2398, stillVisible: 2 }, "2,398 verified", "2 still visible"],
      [{ verified: 2399, unchanged: 1 }, "2,399 verified", "1 still unchanged"],
      [{ verified: 2397, stillVisible: 2, unchanged: 1 }, "2,397 verified", "3 still visible or unchanged"],
    ];
    for (const [over, verified, notHeld] of cases) {
      expect(verifiedWords(done(over))).toBe(verified);
      expect(notHeldWords(done(over))).toBe(notHeld);
    }
    expect(readingWords(done({ state: "reading", checked: 1200 }))).toBe("Verifying: 1,200 of 2,400 items read back");
  });

  it("follows on until the service has read the run, and not after", () => {
    expect(stillReading(undefined)).toBe(true);
    expect(stillReading(done({ state: "none" }))).toBe(true);
    expect(stillReading(done({ state: "reading" }))).toBe(true);
    for (const state of ["done", "failed", "skipped"] as const) expect(stillReading(done({ state }))).toBe(false);
  });
});
