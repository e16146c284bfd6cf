// @vitest-environment happy-dom
import { act, fireEvent, render, screen, within } from "@testing-library/preact";
import { describe, expect, it } from "vitest";
import { makeAccount, makeItem, makeJob } from "../../engine/test-support/fixtures.ts";
import { Frame } from "../frame/Frame.tsx";
import { usePageTestServer } from "../test-support/page-test-kit.ts";
import { store } from "../state/store.ts";
import { calendarKeyTarget } from "./calendar-keys.ts";
import { CleanupEditor } from "./CleanupEditor.tsx";
import { formatFilterDate } from "../state/filter-dates.ts";
import { parseTypedDate } from "./typed-date.ts";

usePageTestServer();

function editorWith(filters: Parameters<typeof makeJob>[1] = {}) {
  store.allAccounts.value = [makeAccount()];
  store.items.value = [makeItem()];
  store.loadedAccountIds.value = ["reddit-live:alice"];
  store.job.value = makeJob({}, filters);
  return render(<CleanupEditor />);
}

const day = (text: string) => new Date(`${text}T00:00:00`);

describe("calendar keys", () => {
  it.each([
    ["2024-05-15", "ArrowLeft", false, "2024-05-14"],
    ["2024-05-15", "ArrowRight", false, "2024-05-16"],
    ["2024-05-15", "ArrowUp", false, "2024-05-08"],
    ["2024-05-15", "ArrowDown", false, "2024-05-22"],
    ["2024-05-15", "Home", false, "2024-05-12"],
    ["2024-05-15", "End", false, "2024-05-18"],
    ["2024-05-15", "PageUp", false, "2024-04-15"],
    ["2024-05-15", "PageDown", false, "2024-06-15"],
    ["2024-05-15", "PageUp", true, "2023-05-15"],
    ["2024-05-31", "ArrowRight", false, "2024-06-01"],
    ["2024-01-31", "PageDown", false, "2024-02-29"],
    ["2024-02-29", "PageDown", true, "2025-02-28"],
  ])("from %s, %s (shift %s) goes to %s", (from, key, shift, to) => {
    const target = calendarKeyTarget(day(from), key, shift);
    expect(target && formatFilterDate(target)).toBe(to);
  });

  it("ignores other keys", () => {
    expect(calendarKeyTarget(day("2024-05-15"), "a", false)).toBeUndefined();
  });
});

describe("typed dates", () => {
  it.each([
    ["2024-05-03", "en-US", "2024-05-03"],
    [" 2024-5-3 ", "de-DE", "2024-05-03"],
    ["3/5/2024", "en-US", "2024-03-05"],
    ["3/5/2024", "en-GB", "2024-05-03"],
    ["03.05.24", "de-DE", "2024-05-03"],
    ["2024/05/03", "ja-JP", "2024-05-03"],
    ["2026-02-30", "en-US", undefined],
    ["2024-13-01", "en-US", undefined],
    ["13/13/2024", "en-GB", undefined],
    ["next tuesday", "en-US", undefined],
    ["", "en-US", undefined],
  ])("%j in %s reads as %s", (text, locale, expected) => {
    const parsed = parseTypedDate(text, locale);
    expect(parsed && formatFilterDate(parsed)).toBe(expected);
  });
});

describe("the calendar by keyboard", () => {
  it("starts on the end's day, moves by arrows and pages, chooses with Enter and gives focus back", () => {
    editorWith({ from: "2024-05-15", to: "2024-05-20" });
    const from = screen.getByRole("button", { name: "From" });
    fireEvent.click(from);
    const calendar = screen.getByRole("dialog");
    expect(document.activeElement?.getAttribute("data-day")).toBe("2024-05-15");
    expect(
      within(calendar)
        .getAllByRole("button")
        .filter((button) => button.tabIndex === 0 && button.classList.contains("calendar-day")),
    ).toHaveLength(1);
    fireEvent.keyDown(document.activeElement as Element, { key: "PageDown" });
    expect(within(calendar).getByText("June 2024")).toBeTruthy();
    expect(document.activeElement?.getAttribute("data-day")).toBe("2024-06-15");
    fireEvent.keyDown(document.activeElement as Element, { key: "PageUp" });
    fireEvent.keyDown(document.activeElement as Element, { key: "ArrowLeft" });
    expect(document.activeElement?.getAttribute("data-day")).toBe("2024-05-14");
    fireEvent.keyDown(document.activeElement as Element, { key: "Enter" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(store.job.value.filters).toMatchObject({ from: "2024-05-14", to: "2024-05-20" });
    expect(document.activeElement).toBe(from);
  });

  it("takes a typed date under the range rules, refuses one that is no date, and jumps by year", () => {
    editorWith({ from: "2024-05-15", to: "2024-05-20" });
    fireEvent.click(screen.getByRole("button", { name: "To" }));
    fireEvent.click(screen.getByRole("button", { name: "Previous year" }));
    expect(screen.getByText("May 2023")).toBeTruthy();
    const typed = screen.getByRole("textbox", { name: "Type a date" });
    fireEvent.input(typed, { target: { value: "2024-02-30" } });
    fireEvent.keyDown(typed, { key: "Enter" });
    expect(screen.getByRole("alert").textContent).toMatch(/^Type a date as YYYY-MM-DD or /);
    expect(store.job.value.filters.to).toBe("2024-05-20");
    fireEvent.input(typed, { target: { value: "2024-05-01" } });
    fireEvent.keyDown(typed, { key: "Enter" });
    // A To before From moves From along.
    expect(store.job.value.filters).toMatchObject({ from: "2024-05-01", to: "2024-05-01" });
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "To" }));
  });

  it("closes on a press outside it, and has no hidden tab stop", () => {
    editorWith();
    fireEvent.click(screen.getByRole("button", { name: "From" }));
    expect(screen.queryByRole("button", { name: "Close calendar" })).toBeNull();
    fireEvent.pointerDown(screen.getByText("Choose what to clean"));
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("More filters", () => {
  it("counts the filters it hides while collapsed", () => {
    editorWith({ locationIncludes: "privacy", keyword: "  " });
    const button = screen.getByRole("button", { name: "More filters · 1" });
    expect(button.getAttribute("aria-expanded")).toBe("false");
    fireEvent.click(button);
    expect(screen.getByRole("button", { name: "More filters" })).toBeTruthy();
    fireEvent.input(screen.getByRole("textbox", { name: "Keyword" }), { target: { value: "phone" } });
    fireEvent.click(screen.getByRole("button", { name: "More filters" }));
    expect(screen.getByRole("button", { name: "More filters · 2" })).toBeTruthy();
  });
});

describe("the account menu", () => {
  function frameWithMenu() {
    const alice = makeAccount();
    store.allAccounts.value = [alice];
    store.redditStatus.value = { connected: true, username: "alice", account: alice };
    store.job.value = makeJob();
    render(<Frame />);
    const switcher = screen.getByRole("button", { name: /u\/alice/ });
    fireEvent.click(switcher);
    return switcher;
  }

  it("moves by arrows; Escape closes it and gives focus back to its button", () => {
    const switcher = frameWithMenu();
    const entries = screen.getAllByRole("menuitem");
    expect(document.activeElement).toBe(entries[0]);
    fireEvent.keyDown(entries[0] as Element, { key: "ArrowDown" });
    expect(document.activeElement).toBe(entries[1]);
    fireEvent.keyDown(document.activeElement as Element, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(switcher);
  });

  it.each([
    ["a press outside", () => fireEvent.pointerDown(screen.getByRole("heading", { name: "Choose what to clean" }))],
    ["a change of screen", () => act(() => void (store.activeView.value = "archive"))],
  ])("closes on %s", (_case, action) => {
    frameWithMenu();
    expect(screen.getByRole("menu")).toBeTruthy();
    action();
    expect(screen.queryByRole("menu")).toBeNull();
  });
});
