// What the read-back of an ended live run found, for the run status box and the run report: a bar
// while the service reads the changed items back, then "2,398 verified, 2 still visible: run again
// on these", whose last words run the run's job again over the items that did not hold.
import { useEffect } from "preact/hooks";
import {
  followVerification,
  notHeldWords,
  readingWords,
  runAgainOnUnverified,
  runVerifications,
  verificationProblems,
  verifiedWords,
} from "../state/verify/run-verification.ts";
import { ProgressBar } from "../kit/ProgressBar.tsx";
import { timeLeftText } from "./time-left.ts";

/** The read-back of run `runId`; nothing for a run older than verification or without changes. */
export function VerificationLine({ runId }: { runId: number }) {
  useEffect(() => followVerification(runId), [runId]);
  const verification = runVerifications.value.get(runId);
  const problem = verificationProblems.value.get(runId);
  if (problem && !verification) return <p class="field-error">{problem}</p>;
  if (!verification || verification.state === "none" || verification.state === "skipped") return null;
  if (verification.state === "failed") {
    return (
      <p class="field-error">{`The run's changes could not be read back: ${verification.error ?? "no reason was given"}.`}</p>
    );
  }
  const total = verification.total ?? 0;
  if (total === 0) return null;
  if (verification.state === "reading") {
    const checked = verification.checked ?? 0;
    const left = verification.etaSeconds !== undefined ? `, ${timeLeftText(verification.etaSeconds * 1000)}` : "";
    return (
      <div class="verification" role="status">
        <ProgressBar
          percent={Math.min(100, Math.round((100 * checked) / total))}
          phase="running"
          label="Verification progress"
        />
        <p>{`${readingWords(verification)}${left}.`}</p>
        {verification.waiting && <p class="verification-waiting">{verification.waiting}</p>}
      </div>
    );
  }
  const notHeld = notHeldWords(verification);
  return (
    <p class="verification" role="status">
      {notHeld ? (
        <>
          {`${verifiedWords(verification)}, ${notHeld}: `}
          <button type="button" class="link-button" onClick={() => void runAgainOnUnverified(runId)}>
            run again on these
          </button>
        </>
      ) : (
        `${verifiedWords(verification)}.`
      )}
      {problem && <span class="field-error">{` ${problem}`}</span>}
    </p>
  );
}
