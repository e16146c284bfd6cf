import { CircleAlert, CircleCheck, TriangleExclamationPoint } from "../kit/icons.tsx";
import { SignInButton } from "../kit/SignInButton.tsx";
import { redditSignedOut } from "../state/sign-in-state.ts";
import { blockedReason, immediateRunWarning, previewReadyNote, shownWarnings } from "../state/editor-values.ts";
import { UnreplaceableNote } from "./UnreplaceableNote.tsx";
import { traceSignInReason } from "../state/traces.ts";

/** The immediate-run warning, the preview-ready note, the blocked box and the plan's warnings. */
export function EditorNotes() {
  const immediate = immediateRunWarning.value;
  const ready = previewReadyNote.value;
  const blocked = blockedReason.value;
  const list = shownWarnings.value;
  const signInAgain = traceSignInReason.value;
  return (
    <>
      {signInAgain !== undefined && (
        <div class="note note-warning blocked-box" role="status">
          <CircleAlert size={16} aria-hidden="true" />
          <span>{signInAgain}</span>
          <SignInButton compact />
        </div>
      )}
      {immediate !== undefined && (
        <p class="note note-danger">
          <TriangleExclamationPoint size={16} aria-hidden="true" />
          <span>{immediate}</span>
        </p>
      )}
      {ready !== undefined && (
        <p class="note note-success">
          <CircleCheck size={16} aria-hidden="true" />
          <span>{ready}</span>
        </p>
      )}
      {blocked === undefined && <UnreplaceableNote />}
      {blocked !== undefined && (
        <div class="note note-warning blocked-box">
          <CircleAlert size={16} aria-hidden="true" />
          <span>{blocked}</span>
          {redditSignedOut.value && <SignInButton compact />}
        </div>
      )}
      {list.length > 0 && (
        <ul class="warning-list">
          {list.map((warning) => (
            <li key={warning}>
              <TriangleExclamationPoint size={14} aria-hidden="true" />
              <span>{warning}</span>
            </li>
          ))}
        </ul>
      )}
    </>
  );
}
