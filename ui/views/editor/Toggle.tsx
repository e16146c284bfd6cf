export interface ToggleProps {
  label: string;
  on: boolean;
  disabled: boolean;
  onToggle: () => void;
}

/** A switch with a sliding knob; pressing flips it. */
export function Toggle({ label, on, disabled, onToggle }: ToggleProps) {
  return (
    <button
      type="button"
      class={on ? "toggle on" : "toggle"}
      role="switch"
      aria-checked={on}
      disabled={disabled}
      onClick={onToggle}
    >
      <span class="toggle-track" aria-hidden="true">
        <span class="toggle-knob" />
      </span>
      <span>{label}</span>
    </button>
  );
}
