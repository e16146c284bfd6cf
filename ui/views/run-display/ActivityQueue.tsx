// The current-item list of the run status box: what the run did last, newest first, announced
// politely as it changes, with a button back to its top. After a preview each row about an item
// carries the same keep switch as the matching list, so an item seen in the preview can be kept there.
import { ChevronUp } from "../kit/icons.tsx";
import { useRef } from "preact/hooks";
import { KeepToggle } from "../kit/KeepToggle.tsx";
import { keptIds } from "../state/keep-state.ts";
import type { QueueItem } from "../state/run-types.ts";
import { QUEUE_LIMIT } from "../state/run/queue-items.ts";
import { queueEntryItem } from "./queue-keep.ts";
import "./run-display.css";

/** The list of queue entries; renders nothing when there are none. `ticks` for a finished preview. */
export function ActivityQueue({ entries, ticks = false }: { entries: readonly QueueItem[]; ticks?: boolean }) {
  const list = useRef<HTMLOListElement>(null);
  if (entries.length === 0) return null;
  return (
    <div class="activity-queue-wrap">
      <button
        type="button"
        class="activity-queue-top"
        aria-label="Back to top of activity"
        title="Back to top of activity"
        onClick={() => list.current?.scrollTo({ top: 0, behavior: "smooth" })}
      >
        <ChevronUp size={16} aria-hidden="true" />
      </button>
      <ol
        id="activity-queue"
        class="activity-queue"
        ref={list}
        aria-label="Current item activity"
        aria-live="polite"
        tabIndex={0}
      >
        {entries.slice(0, QUEUE_LIMIT).map((entry) => {
          const item = ticks ? queueEntryItem(entry.itemRemoteId) : undefined;
          const kept = item !== undefined && keptIds.value.includes(item.id);
          return (
            <li key={entry.id} class={`activity-queue-item is-${entry.status}${kept ? " is-kept" : ""}`}>
              <span class="activity-queue-dot" aria-hidden="true" />
              <div class="activity-queue-text">
                <strong class="activity-queue-label">{entry.label}</strong>
                <span class="activity-queue-meta">{entry.meta}</span>
                {entry.content !== "" && <p class="activity-queue-content">{entry.content}</p>}
              </div>
              {item !== undefined && <KeepToggle itemId={item.id} kept={kept} />}
            </li>
          );
        })}
      </ol>
    </div>
  );
}
