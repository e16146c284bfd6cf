// The rules a scheduled run keeps: it goes unasked only after the person confirmed a preview of
// its preset, and it stops to ask when it would change more than its limit or when Reddit refuses
// several items in a row. Pure; the page applies the decisions.

/** The limit when the person set none: twice the last run's count, but never under this. */
export const defaultLimitFloor = 500;
/** Reddit refusing more items than this in a row stops a scheduled run to ask. */
export const refusalsInARowAllowed = 3;

/** The most items a scheduled run may change without asking: the person's limit, else the default. */
export function scheduledRunLimit(lastRunCount: number | undefined, personLimit?: number): number {
  if (personLimit !== undefined && Number.isInteger(personLimit) && personLimit > 0) return personLimit;
  return Math.max(2 * Math.max(0, lastRunCount ?? 0), defaultLimitFloor);
}

/** Why a scheduled run over `count` items must wait for the person, or undefined when it may go. */
export function overLimitReason(count: number, limit: number): string | undefined {
  if (count <= limit) return undefined;
  return (
    `This scheduled run would change ${count.toLocaleString("en-US")} items, more than its limit of ` +
    `${limit.toLocaleString("en-US")}. Look at the list, then resume to go on or stop it.`
  );
}

/** Counts Reddit's refusals in a row during a run; a finished item sets the count back. */
export class RefusalStreak {
  private streak = 0;
  private lastText = "";

  /** Notes one item's end: `refused` when Reddit would not take it, with its answer. */
  note(refused: boolean, text = ""): void {
    if (!refused) {
      this.streak = 0;
      return;
    }
    this.streak += 1;
    this.lastText = text;
  }

  /** Why the run must now wait for the person, or undefined while it may go on. */
  reason(): string | undefined {
    if (this.streak <= refusalsInARowAllowed) return undefined;
    const last = this.lastText.replace(/\.+$/, "");
    return (
      `Reddit refused ${this.streak} items in a row${last === "" ? "" : ` (the last: ${last})`}. ` +
      "Look at the run, then resume to go on or stop it."
    );
  }
}
