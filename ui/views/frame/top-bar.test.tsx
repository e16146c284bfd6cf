// @vitest-environment happy-dom
// The top bar's main button follows the run: Start cleanup, the run's progress, or Resume cleanup.
import { fireEvent, render, screen, within } from "@testing-library/preact";
import { describe, expect, it } from "vitest";
import { makeJob } from "../../engine/test-support/fixtures.ts";
import type { RunStatus } from "../state/run-types.ts";
import { store } from "../state/store.ts";
import { usePageTestServer } from "../test-support/page-test-kit.ts";
import { TopBar } from "./TopBar.tsx";

usePageTestServer();

function topBarWith(status: Partial<RunStatus>) {
  store.job.value = makeJob({ action: "delete", dryRun: false });
  store.runStatus.value = { phase: "idle", mode: "apply", message: "", completed: 0, total: 0, ...status };
  const { container } = render(<TopBar />);
  return within(container.querySelector(".top-bar") as HTMLElement);
}

describe("the top bar's main button", () => {
  it.each<[string, Partial<RunStatus>, string]>([
    ["no run", { phase: "idle" }, "Start cleanup"],
    ["a finished run", { phase: "done", completed: 4, total: 4 }, "Start cleanup"],
    ["a live run at work", { phase: "running", completed: 3, total: 10 }, "Cleaning up: 3 of 10"],
    ["a preview at work", { phase: "running", mode: "preview", completed: 12, total: 10 }, "Previewing: 10 of 10"],
    ["a run still planning", { phase: "planning", total: 0 }, "Cleaning up…"],
    ["a paused run", { phase: "paused", completed: 4, total: 10 }, "Resume cleanup"],
  ])("for %s reads %s", (_case, status, label) => {
    const bar = topBarWith(status);
    expect(bar.getAllByRole("button").map((button) => button.textContent)).toContain(label);
  });

  it("leads to Clean Up from any screen while a run works", () => {
    store.activeView.value = "archive";
    fireEvent.click(
      topBarWith({ phase: "running", completed: 1, total: 5 }).getByRole("button", { name: /^Cleaning up/ }),
    );
    expect(store.activeView.value).toBe("cleanup");
    expect(screen.queryByRole("button", { name: "Start cleanup" })).toBeNull();
  });
});
