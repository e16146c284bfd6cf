import { describe, expect, it } from "vitest";
import { chooseRangeDay } from "./range-choice.ts";

const day = (text: string) => {
  const [year, month, date] = text.split("-").map(Number);
  return new Date(year as number, (month as number) - 1, date as number, 15, 30);
};

describe("choosing a day of the range", () => {
  it.each([
    [
      "From with To empty sets both",
      { from: "", to: "" },
      "from",
      "2024-03-10",
      { from: "2024-03-10", to: "2024-03-10" },
    ],
    [
      "To with From empty sets both",
      { from: "", to: "" },
      "to",
      "2024-03-10",
      { from: "2024-03-10", to: "2024-03-10" },
    ],
    [
      "From after To moves To along",
      { from: "2024-05-01", to: "2024-05-31" },
      "from",
      "2024-06-03",
      { from: "2024-06-03", to: "2024-06-03" },
    ],
    [
      "To before From moves From along",
      { from: "2024-05-01", to: "2024-05-31" },
      "to",
      "2024-04-01",
      { from: "2024-04-01", to: "2024-04-01" },
    ],
    [
      "From inside the range changes only From",
      { from: "2024-05-01", to: "2024-05-31" },
      "from",
      "2024-05-10",
      { from: "2024-05-10", to: "2024-05-31" },
    ],
    [
      "To inside the range changes only To",
      { from: "2024-05-01", to: "2024-05-31" },
      "to",
      "2024-05-10",
      { from: "2024-05-01", to: "2024-05-10" },
    ],
    [
      "the other end's own day stays",
      { from: "2024-05-01", to: "2024-05-31" },
      "from",
      "2024-05-31",
      { from: "2024-05-31", to: "2024-05-31" },
    ],
    [
      "an unreadable other end counts as empty",
      { from: "2024-00-07", to: "" },
      "to",
      "2024-02-02",
      { from: "2024-02-02", to: "2024-02-02" },
    ],
  ] as const)("%s", (_case, range, end, chosen, expected) => {
    expect(chooseRangeDay(range, end, day(chosen))).toEqual(expected);
  });
});
