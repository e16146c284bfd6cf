// @vitest-environment happy-dom
// No test server here: the local API service does not answer at all.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, expect, it } from "vitest";
import { Frame } from "./Frame.tsx";
import { until } from "../test-support/page-test-kit.ts";
import { pageStartTasks } from "../main.tsx";
import { startPage } from "../state/page-start.ts";
import { serviceState } from "../state/service-watch.ts";
import { resetStore, store } from "../state/store.ts";

beforeEach(() => {
  // Same origin as the service address, so the failure is the refused connection itself.
  (window as unknown as { happyDOM: { setURL(url: string): void } }).happyDOM.setURL(`${__TIDORA_API_BASE__}/`);
  resetStore();
});
afterEach(() => cleanup());

it("opens on Clean Up with empty lists and shows Reddit signed out while the service is unreachable", async () => {
  render(<Frame />);
  const stop = startPage(pageStartTasks);
  await until(() => store.connectionError.value !== undefined, "the failed refresh");
  expect(store.connectionError.value).not.toBe("");
  expect(store.activeView.value).toBe("cleanup");
  expect(screen.getByText("Choose an account before previewing.")).toBeTruthy();
  expect(screen.getByText("Matching items will appear here after the account is ready.")).toBeTruthy();
  fireEvent.click(screen.getByRole("button", { name: "Home" }));
  expect(screen.getByText("Still checking Reddit sign-in.")).toBeTruthy();
  expect(screen.getByRole("button", { name: "Sign in to Reddit" })).toBeTruthy();
  expect(screen.getByRole("group", { name: "Reddit connection steps" })).toBeTruthy();
  stop();
});

it("shows the service's last error and the way out once the desktop shell stopped starting it", async () => {
  const failure = {
    error: "Tidora's local service crashed with a memory fault (signal 11).",
    wayOut: "If this happens at every start, quit Tidora and move tidora-history.sqlite3 out of /data.",
    log: "/data/tidora-api.stderr.log",
  };
  let givenUp = false;
  globalThis.__TIDORA_BRIDGE__ = {
    invoke: async (name: string) => (name === "service_failure" && givenUp ? failure : null),
  };
  // What a browser's fetch does when nothing listens (this DOM's own words differ).
  const realFetch = globalThis.fetch;
  globalThis.fetch = () => Promise.reject(new TypeError("Failed to fetch"));
  try {
    render(<Frame />);
    const stop = startPage(pageStartTasks);
    await until(() => serviceState.value === "down", "the page to notice the service is gone");
    act(() => {
      store.activeView.value = "overview";
    });
    expect(screen.getByText(/Waiting for it to start again/)).toBeTruthy();
    givenUp = true;
    await until(() => screen.queryByRole("alert") !== null, "the shell's word that it gave up");
    const notice = screen.getByRole("alert");
    expect(notice.textContent).toContain("Tidora's local service stopped and is not started again.");
    expect(notice.textContent).toContain(failure.error);
    expect(notice.textContent).toContain(failure.wayOut);
    expect(screen.queryByText(/Waiting for it to start again/)).toBeNull();
    stop();
  } finally {
    globalThis.fetch = realFetch;
    delete globalThis.__TIDORA_BRIDGE__;
  }
});
