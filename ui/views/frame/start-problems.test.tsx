// @vitest-environment happy-dom
// What the page says about how Tidora starts: settings it cannot use (the file's path and the fault,
// and whether the sandbox's sample data stands in because of it), and a system with no keyring yet.
import { act, render, screen } from "@testing-library/preact";
import { expect, it } from "vitest";
import { Frame } from "./Frame.tsx";
import { routeConnection, usePageTestServer } from "../test-support/page-test-kit.ts";
import { refreshReddit } from "../state/refresh-reddit.ts";
import { store } from "../state/store.ts";

const server = usePageTestServer();
const problem = "/home/ana/.local/share/io.tidora.desktop/settings.json is not valid JSON (at line 2, column 21).";

it.each([
  [true, "Until then Tidora shows the sandbox's sample data, not your Reddit account"],
  [false, "Until then Tidora does not use your own Reddit app"],
])("says a damaged settings.json with its path and fault (sandbox: %s)", async (sandbox, consequence) => {
  routeConnection(server(), { config: { loginReady: true, sandbox, settingsProblem: problem } });
  render(<Frame />);
  await act(() => refreshReddit(true));
  const notice = screen.getByRole("alert");
  expect(notice.textContent).toContain("Tidora cannot use its settings.");
  expect(notice.textContent).toContain(problem);
  expect(notice.textContent).toContain(consequence);
});

it("says nothing of the settings when they are fine", async () => {
  routeConnection(server(), { config: { loginReady: true, sandbox: true } });
  render(<Frame />);
  await act(() => refreshReddit(true));
  expect(screen.queryByText("Tidora cannot use its settings.")).toBeNull();
});

it("says before the first sign-in that the system may ask to create a keyring, and why", async () => {
  const keyringNote = "Your system has no keyring yet, so when you sign in it may ask you to choose a password.";
  for (const config of [{ loginReady: true, keyringNote }, { loginReady: true }]) {
    routeConnection(server(), { config, status: { connected: false } });
    store.activeView.value = "accounts";
    const { unmount } = render(<Frame />);
    await act(() => refreshReddit(true));
    expect(screen.queryByText(keyringNote) !== null).toBe("keyringNote" in config);
    unmount();
  }
});
