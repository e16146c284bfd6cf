import { describe, expect, it } from "vitest";
import { slicedJsonBody } from "./sliced-json";

describe("slicedJsonBody", () => {
  it.each<[string, Record<string, unknown>]>([
    ["plain members and nested objects", { a: 1, b: "two", c: { d: [1, { e: null }] }, f: true }],
    ["empty arrays and an empty object", { list: [], other: {} }],
    ["undefined members and elements, as JSON leaves or nulls them", { gone: undefined, list: [1, undefined, 3] }],
    ["texts that need escaping", { text: 'quote " back \\ line\n tab\t é 𝄞', ['key "x"']: ["\u2028"] }],
  ])("writes what JSON.stringify writes: %s", async (_, value) => {
    expect(await (await slicedJsonBody(value)).text()).toBe(JSON.stringify(value));
  });

  it("gives the page turns while it writes a large array", async () => {
    const items = Array.from({ length: 200_000 }, (_, index) => ({ id: `t1_${index}`, body: "some words ".repeat(8) }));
    let turns = 0;
    const ticking = setInterval(() => (turns += 1), 0);
    try {
      const body = await slicedJsonBody({ items, summary: { matched: items.length } });
      expect(turns).toBeGreaterThan(0);
      expect(JSON.parse(await body.text())).toEqual({ items, summary: { matched: items.length } });
    } finally {
      clearInterval(ticking);
    }
  });
});
