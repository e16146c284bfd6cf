// A broom sweeping two placeholder post cards: the work panel's picture of a run. It moves while a
// run is working and rests, dimmed, otherwise. Purely decorative, so hidden from assistive tools.
import "./run-display.css";

// The drawing itself never changes: made once, so a run's many renders leave it alone.
const drawing = (
  <>
    <g class="broom-cards">
      <g class="broom-card broom-card-back">
        <rect x="92" y="30" width="118" height="52" rx="10" />
        <circle cx="110" cy="48" r="7" />
        <rect x="124" y="43" width="62" height="6" rx="3" />
        <rect x="124" y="56" width="72" height="5" rx="2.5" />
        <rect x="104" y="66" width="92" height="5" rx="2.5" />
      </g>
      <g class="broom-card broom-card-front">
        <rect x="70" y="66" width="126" height="54" rx="10" />
        <circle cx="89" cy="85" r="7" />
        <rect x="103" y="80" width="66" height="6" rx="3" />
        <rect x="103" y="93" width="78" height="5" rx="2.5" />
        <rect x="83" y="103" width="96" height="5" rx="2.5" />
      </g>
    </g>
    <g class="broom-sparkles">
      <path class="broom-sparkle broom-sparkle-1" d="M206 14 l3 7 7 3 -7 3 -3 7 -3 -7 -7 -3 7 -3z" />
      <path class="broom-sparkle broom-sparkle-2" d="M222 52 l2 4.5 4.5 2 -4.5 2 -2 4.5 -2 -4.5 -4.5 -2 4.5 -2z" />
      <path class="broom-sparkle broom-sparkle-3" d="M60 30 l2 5 5 2 -5 2 -2 5 -2 -5 -5 -2 5 -2z" />
    </g>
    <circle class="broom-dust" cx="40" cy="132" r="4" />
    <g class="broom">
      <line class="broom-handle" x1="86" y1="8" x2="44" y2="112" />
      <path class="broom-head" d="M30 108 L58 118 L48 142 L10 128 Z" />
      <path class="broom-bristles" d="M16 130 L22 118 M26 134 L31 120 M36 137 L40 123 M44 139 L48 126" />
      <rect class="broom-band" x="38" y="104" width="16" height="9" rx="2" transform="rotate(20 46 108)" />
    </g>
  </>
);

/** The broom illustration; `working` sets it in motion. */
export function BroomIllustration({ working }: { working: boolean }) {
  return (
    <svg
      class={`broom-illustration ${working ? "is-working" : "is-still"}`}
      viewBox="0 0 240 150"
      width="240"
      height="150"
      aria-hidden="true"
      focusable="false"
    >
      {drawing}
    </svg>
  );
}
