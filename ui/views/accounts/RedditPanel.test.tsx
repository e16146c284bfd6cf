// @vitest-environment happy-dom
import { act, render, screen } from "@testing-library/preact";
import { describe, expect, it } from "vitest";
import { makeAccount } from "../../engine/test-support/fixtures.ts";
import { usePageTestServer } from "../test-support/page-test-kit.ts";
import { store } from "../state/store.ts";
import { AccountsScreen } from "./AccountsScreen.tsx";
import { RedditPanel } from "./RedditPanel.tsx";

usePageTestServer();

const connected = { connected: true, username: "alice", account: makeAccount() };
const buttons = () =>
  screen
    .getAllByRole("button")
    .map((button) => `${button.textContent}${(button as HTMLButtonElement).disabled ? " (off)" : ""}`);

describe("the Reddit panel", () => {
  it.each([
    ["signed out", {}, "sign in", ["Sign in to Reddit", "Refresh"], undefined],
    [
      "opening",
      { localBrowserLoading: true },
      "checking",
      ["Checking Reddit (off)", "Refresh"],
      "Opening Reddit sign-in.",
    ],
    [
      "waiting",
      { autoImporting: true },
      "checking",
      ["Checking Reddit (off)", "Refresh"],
      "Waiting for Reddit sign-in.",
    ],
    [
      "connected",
      { redditStatus: connected },
      "connected",
      ["Load Reddit history", "Add another", "Disconnect", "Refresh"],
      undefined,
    ],
    [
      "loading history",
      { redditStatus: connected, loading: true },
      "connected",
      ["Loading history (off)", "Add another (off)", "Disconnect (off)", "Refresh (off)"],
      undefined,
    ],
  ] as const)("%s", (_state, changes, pill, expected, note) => {
    render(<RedditPanel />);
    act(() => {
      for (const [key, value] of Object.entries(changes))
        (store as unknown as Record<string, { value: unknown }>)[key]!.value = value;
    });
    expect(screen.getByText(pill).className).toContain("pill");
    expect(buttons()).toEqual(expected);
    expect(screen.queryByRole("status")?.textContent ?? undefined).toBe(note);
    expect(screen.queryByRole("group", { name: "Reddit connection steps" }) !== null).toBe(pill !== "connected");
    if (pill === "connected") expect(screen.getByText("Connected as u/alice.")).toBeTruthy();
  });

  it("shows only that it is still checking when a connection error is set", () => {
    store.connectionError.value = "connect ECONNREFUSED";
    render(<RedditPanel />);
    expect(screen.getByRole("status").textContent).toBe("Still checking Reddit sign-in.");
    expect(screen.queryByText(/ECONNREFUSED/)).toBeNull();
  });
});

describe("the Accounts screen's heading", () => {
  it("asks to add an account until one is signed in, then names the screen", () => {
    render(<AccountsScreen />);
    const heading = () => screen.getByRole("heading", { level: 1 }).textContent;
    expect(heading()).toBe("Add account");
    expect(screen.getByText("Log in to Reddit, then load the posts and comments you want to review.")).toBeTruthy();
    act(() => {
      store.redditStatus.value = connected;
    });
    expect(heading()).toBe("Accounts");
    act(() => {
      store.redditStatus.value = { connected: false };
    });
    expect(heading()).toBe("Add account");
  });
});
