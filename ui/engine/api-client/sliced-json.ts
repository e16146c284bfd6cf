// A large request body written as JSON in slices of the page's thread: a finished run of tens of
// thousands of items is tens of megabytes of text, and writing it in one go would freeze the page.

import { SliceClock } from "../page-turns";

/**
 * The JSON text of `value` (an object whose members are JSON values), as a Blob the browser sends
 * without another copy on the page's thread. The elements of array members are written one by
 * one, handing the page a turn whenever a slice is used up; each slice's text becomes a Blob piece
 * at once, so no single step encodes the whole text. The text is what `JSON.stringify` gives.
 */
export async function slicedJsonBody(value: Record<string, unknown>): Promise<Blob> {
  const clock = new SliceClock();
  const pieces: Blob[] = [];
  let text: string[] = [];
  const flush = () => {
    if (text.length === 0) return;
    pieces.push(new Blob(text));
    text = [];
  };
  const turnIfSpent = async () => {
    if (!clock.spent) return;
    flush();
    await clock.turn();
  };

  let first = true;
  text.push("{");
  for (const [key, member] of Object.entries(value)) {
    if (member === undefined || typeof member === "function") continue;
    text.push(`${first ? "" : ","}${JSON.stringify(key)}:`);
    first = false;
    if (!Array.isArray(member)) {
      text.push(JSON.stringify(member) ?? "null");
      continue;
    }
    text.push("[");
    for (let index = 0; index < member.length; index += 1) {
      const element: unknown = member[index];
      const written = element === undefined || typeof element === "function" ? "null" : JSON.stringify(element);
      text.push(index === 0 ? written : `,${written}`);
      await turnIfSpent();
    }
    text.push("]");
  }
  text.push("}");
  flush();
  return new Blob(pieces, { type: "application/json" });
}
