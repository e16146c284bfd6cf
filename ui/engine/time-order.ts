// Ordering by time, newest first, fast enough to run over 100,000 items on every keystroke.
// Item times are whole milliseconds, so they can be ordered by a stable radix sort of integers.

const smallCount = 64;
const digitBits = 16;
const digitSize = 1 << digitBits;
const twoTo32 = 4294967296;

// One stable counting pass: moves the positions in `from` into `to`, ordered by their 16-bit digit.
function countingPass(from: Uint32Array, to: Uint32Array, digits: Uint32Array, counts: Uint32Array): void {
  counts.fill(0);
  for (let position = 0; position < from.length; position += 1) {
    const slot = (digits[from[position] as number] as number) + 1;
    counts[slot] = (counts[slot] as number) + 1;
  }
  for (let digit = 1; digit < digitSize; digit += 1)
    counts[digit] = (counts[digit] as number) + (counts[digit - 1] as number);
  for (let position = 0; position < from.length; position += 1) {
    const index = from[position] as number;
    const digit = digits[index] as number;
    to[counts[digit] as number] = index;
    counts[digit] = (counts[digit] as number) + 1;
  }
}

/**
 * The positions of the given instants ordered latest first; equal instants keep their order, and
 * NaN (an unreadable time) comes last in its order. Instants that are not whole milliseconds are
 * ordered correctly too, by a slower path.
 */
export function newestFirstOrder(times: Float64Array): Uint32Array {
  const count = times.length;
  const order = new Uint32Array(count);
  let latest = Number.NEGATIVE_INFINITY;
  let earliest = Number.POSITIVE_INFINITY;
  let alreadyOrdered = true;
  let whole = true;
  let previous = Number.POSITIVE_INFINITY;
  for (let index = 0; index < count; index += 1) {
    order[index] = index;
    const time = times[index] as number;
    if (Number.isNaN(time)) {
      previous = Number.NEGATIVE_INFINITY;
      continue;
    }
    if (time > previous) alreadyOrdered = false;
    previous = time;
    if (time > latest) latest = time;
    if (time < earliest) earliest = time;
    if (!Number.isSafeInteger(time)) whole = false;
  }
  // Histories arrive newest first from the service, so the common case needs no sorting.
  if (alreadyOrdered) return order;

  const span = latest - earliest;
  if (count <= smallCount || !whole || !Number.isSafeInteger(span + 1)) {
    const key = (index: number) => {
      const time = times[index] as number;
      return Number.isNaN(time) ? Number.NEGATIVE_INFINITY : time;
    };
    return order.sort((a, b) => {
      const difference = key(b) - key(a);
      return difference > 0 ? 1 : difference < 0 ? -1 : a - b;
    });
  }

  // Key: how much earlier than the latest; unreadable times one past the earliest.
  const low = new Uint32Array(count);
  const high = new Uint32Array(count);
  for (let index = 0; index < count; index += 1) {
    const time = times[index] as number;
    const key = Number.isNaN(time) ? span + 1 : latest - time;
    const upper = Math.floor(key / twoTo32);
    high[index] = upper;
    low[index] = key - upper * twoTo32;
  }
  const maxKey = span + 1;
  const digits = new Uint32Array(count);
  const counts = new Uint32Array(digitSize + 1);
  let from = order;
  let to = new Uint32Array(count);
  const passes: [Uint32Array, number][] = [
    [low, 0],
    [low, 16],
    [high, 0],
    [high, 16],
  ];
  for (const [words, shift] of passes) {
    if (words === high && Math.floor(maxKey / twoTo32) >>> shift === 0) break;
    if (words === low && shift === 16 && maxKey < digitSize) break;
    for (let index = 0; index < count; index += 1)
      digits[index] = ((words[index] as number) >>> shift) & (digitSize - 1);
    countingPass(from, to, digits, counts);
    [from, to] = [to, from];
  }
  return from;
}
