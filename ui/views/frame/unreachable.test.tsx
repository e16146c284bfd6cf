// @vitest-environment happy-dom
// No test server here: the local API service does not answer at all.
import { cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, expect, it } from "vitest";
import { Frame } from "./Frame.tsx";
import { until } from "../test-support/page-test-kit.ts";
import { pageStartTasks } from "../main.tsx";
import { startPage } from "../state/page-start.ts";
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
