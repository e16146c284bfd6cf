import { CircleAlert } from "../kit/icons.tsx";
import { store } from "../state/store.ts";

/**
 * Says that settings.json is there but cannot be used (its path and the fault), and, when the
 * sandbox stands in because of it, that the page shows sample data rather than the person's account.
 */
export function SettingsNotice() {
  const config = store.redditConfig.value;
  const problem = config?.settingsProblem;
  if (typeof problem !== "string" || problem === "") return null;
  return (
    <div class="note note-danger settings-notice" role="alert">
      <CircleAlert size={16} aria-hidden="true" />
      <div>
        <strong>Tidora cannot use its settings.</strong>
        <p>{problem}</p>
        <p>
          {config?.["sandbox"] === true
            ? "Mend the file or move it to another folder, then start Tidora again. Until then Tidora shows the sandbox's sample data, not your Reddit account."
            : "Mend the file or move it to another folder, then start Tidora again. Until then Tidora does not use your own Reddit app."}
        </p>
      </div>
    </div>
  );
}
