import { Archive, House, Sparkles, Users } from "../kit/icons.tsx";
import type { Icon as IconType } from "../kit/icons.tsx";
import { setActiveView } from "../state/navigation.ts";
import { store } from "../state/store.ts";
import type { SectionId } from "../state/store.ts";

const sections: { id: SectionId; label: string; Icon: IconType }[] = [
  { id: "overview", label: "Home", Icon: House },
  { id: "accounts", label: "Accounts", Icon: Users },
  { id: "cleanup", label: "Clean Up", Icon: Sparkles },
  { id: "archive", label: "Saved Copies", Icon: Archive },
];

/** The dark sidebar: the brand and one button per section. */
export function Sidebar() {
  const active = store.activeView.value;
  return (
    <aside class="sidebar" aria-label="Tidora">
      <div class="brand">
        <span class="brand-tile" aria-hidden="true">
          T
        </span>
        <span class="brand-name">Tidora</span>
      </div>
      <nav class="nav" aria-label="Primary">
        {sections.map(({ id, label, Icon }) => (
          <button
            key={id}
            type="button"
            class={id === active ? "nav-button active" : "nav-button"}
            aria-current={id === active ? "page" : undefined}
            onClick={() => setActiveView(id)}
          >
            <Icon size={18} aria-hidden="true" />
            <span>{label}</span>
          </button>
        ))}
      </nav>
    </aside>
  );
}
