// The current-item list of the run status box: what the run did last, newest first, announced
// politely as it changes, with a button back to its top.
import { ChevronUp } from "lucide-preact";
import { useRef } from "preact/hooks";
import type { QueueItem } from "../state/run/run-types.ts";
import { QUEUE_LIMIT } from "../state/run/queue-items.ts";
import "./run-display.css";

/** The list of queue entries; renders nothing when there are none. */
export function ActivityQueue({ entries }: { entries: readonly QueueItem[] }) {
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
      <ol id="activity-queue" class="activity-queue" ref={list} aria-label="Current item activity" aria-live="polite">
        {entries.slice(0, QUEUE_LIMIT).map((entry) => (
          <li key={entry.id} class={`activity-queue-item is-${entry.status}`}>
            <span class="activity-queue-dot" aria-hidden="true" />
            <div class="activity-queue-text">
              <strong class="activity-queue-label">{entry.label}</strong>
              <span class="activity-queue-meta">{entry.meta}</span>
              {entry.content !== "" && <p class="activity-queue-content">{entry.content}</p>}
            </div>
          </li>
        ))}
      </ol>
    </div>
  );
}
