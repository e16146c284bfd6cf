import { describe, expect, it } from "vitest";
import { collapsedItemText } from "./index";

// What the excerpts were made from before: the whole text, collapsed.
const wholeText = (title: string | undefined, body: string) =>
  [title, body]
    .filter((part) => typeof part === "string" && part !== "")
    .join(": ")
    .replace(/\s+/g, " ")
    .trim();

const long = "word ".repeat(3000);
const cases: [string, string | undefined, string][] = [
  ["a short comment", undefined, "  My old\n\nphone number  "],
  ["a title and a body", "Selling my bike", "Blue, barely used."],
  ["an empty title and body", "", ""],
  ["a body of 15,000 characters", undefined, long],
  ["a long title before a body", "t ".repeat(400), "the body"],
  ["a title of whitespace runs, then the body", ` ${" \n".repeat(500)}x`, "after the title"],
  ["a body that starts with a long run of whitespace", undefined, `${" ".repeat(5000)}late start ${long}`],
  ["a cut that ends inside a whitespace run", undefined, `${"a".repeat(230)}${" ".repeat(50)}b${long}`],
];

describe("collapsedItemText", () => {
  it.each(cases)("%s: the whole text when short, else its start beyond the asked length", (_name, title, body) => {
    const whole = wholeText(title, body);
    for (const atLeast of [60, 170]) {
      const text = collapsedItemText({ title, body }, atLeast);
      if (whole.length <= atLeast) expect(text).toBe(whole);
      else {
        expect(text.length).toBeGreaterThan(atLeast);
        expect(whole.startsWith(text)).toBe(true);
      }
    }
  });

  it("reads only a start of a long body", () => {
    expect(collapsedItemText({ body: long }, 170).length).toBeLessThan(1000);
  });
});
