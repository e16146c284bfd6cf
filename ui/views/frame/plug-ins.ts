// The screens and panels that run display and saved copies contribute to the frame, found by their
// file names. Until such a file exists its slot stays empty, so the frame builds on its own.
import type { FunctionComponent } from "preact";

type Module = Record<string, unknown>;

function component(modules: Record<string, Module>, name: string): FunctionComponent | undefined {
  const found = Object.values(modules)[0]?.[name];
  return typeof found === "function" ? (found as FunctionComponent) : undefined;
}

/** The run status box inside the editor. */
export const RunStatusBox = component(
  import.meta.glob<Module>("../run-display/RunStatusBox.tsx", { eager: true }),
  "RunStatusBox",
);
/** The work panel of the right rail of Home and Clean Up. */
export const WorkPanel = component(import.meta.glob<Module>("../run-display/WorkPanel.tsx", { eager: true }), "WorkPanel");
/** The Saved Copies screen. */
export const SavedCopiesScreen = component(
  import.meta.glob<Module>("../saved-copies/SavedCopiesScreen.tsx", { eager: true }),
  "SavedCopiesScreen",
);
