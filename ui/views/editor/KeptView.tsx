import { Undo2 } from "../kit/icons.tsx";
import { store } from "../state/store.ts";
import { locked } from "../state/editor-values.ts";
import { itemDateLabel } from "../state/filter-dates.ts";
import { itemExcerpt } from "../state/item-excerpt.ts";
import { keepItem, keptIds, releaseAllKept } from "../state/keep-state.ts";
import { keptMemoryProblem } from "./kept-memory.ts";
import "./keep.css";

/** "Kept": the items kept by hand (remembered across starts), each with a way to let it be cleaned again. */
export function KeptView() {
  const ids = keptIds.value;
  if (ids.length === 0) return null;
  const byId = new Map(store.items.value.map((item) => [item.id, item]));
  const disabled = locked.value;
  return (
    <section class="kept-view" aria-labelledby="kept-title">
      <div class="matching-head">
        <h2 id="kept-title">{`Kept (${ids.length})`}</h2>
        <button type="button" class="button button-quiet" disabled={disabled} onClick={releaseAllKept}>
          Release all
        </button>
      </div>
      {keptMemoryProblem.value !== undefined && (
        <p class="field-error" role="alert">
          {keptMemoryProblem.value}
        </p>
      )}
      <ul class="item-list">
        {ids.map((id) => {
          const item = byId.get(id);
          return (
            <li key={id} class="item-row kept-row">
              <span class="item-date">{item !== undefined ? itemDateLabel(item.createdAt) : "Not loaded"}</span>
              <strong class="item-verb">
                {item !== undefined ? `${item.type.charAt(0).toUpperCase()}${item.type.slice(1)} in ` : `${id} `}
                {item !== undefined && <span class="item-location">{item.location}</span>}
              </strong>
              {item !== undefined && <span class="item-excerpt">{`\u201c${itemExcerpt(item, 160)}\u201d`}</span>}
              <button
                type="button"
                class="button button-quiet release-button"
                disabled={disabled}
                onClick={() => keepItem(id, false)}
              >
                <Undo2 size={14} aria-hidden="true" />
                Release
              </button>
            </li>
          );
        })}
      </ul>
    </section>
  );
}
