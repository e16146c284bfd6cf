// Sharing the page's one script thread with what the person sees: long work goes in slices, and
// between two slices the page gets a turn to paint and to answer input.

/** How long one slice may hold the page's thread; well inside a frame at 60 per second. */
export const SLICE_MS = 6;

/**
 * Resolves in a later task of the page, after anything that waits (a paint, a key press). A posted
 * message, where there is one, comes sooner than a timer, which browsers hold back to 4 ms after a
 * few nested ones.
 */
export function nextTask(): Promise<void> {
  if (typeof MessageChannel !== "function") return new Promise((resolve) => setTimeout(resolve, 0));
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(undefined);
  });
}

/** Tells a loop when its slice is used up; `turn()` then hands the page its turn and starts the next. */
export class SliceClock {
  private sliceStart = now();

  constructor(private readonly sliceMs = SLICE_MS) {}

  /** True once this slice has held the thread for its time. */
  get spent(): boolean {
    return now() - this.sliceStart >= this.sliceMs;
  }

  /** Lets the page paint and answer input, then starts a new slice. */
  async turn(): Promise<void> {
    await nextTask();
    this.sliceStart = now();
  }
}

function now(): number {
  return typeof performance !== "undefined" ? performance.now() : Date.now();
}

/**
 * Calls `visit` on each element of `items` in slices of the page's thread; resolves after the last.
 * Stops early once `cancelled()` answers true after a turn.
 */
export async function forEachInSlices<T>(
  items: readonly T[],
  visit: (item: T) => void,
  cancelled: () => boolean = () => false,
): Promise<void> {
  const clock = new SliceClock();
  for (let index = 0; index < items.length; index += 1) {
    visit(items[index] as T);
    if (clock.spent) {
      await clock.turn();
      if (cancelled()) return;
    }
  }
}
