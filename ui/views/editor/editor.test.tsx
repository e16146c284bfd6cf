// @vitest-environment happy-dom
import { act, fireEvent, render, screen, within } from "@testing-library/preact";
import { describe, expect, it, vi } from "vitest";
import { makeAccount, makeItem, makeJob } from "../../engine/test-support/fixtures.ts";
import { usePageTestServer } from "../test-support/page-test-kit.ts";
import { registerRunControl, store } from "../state/store.ts";
import { idleRunStatus } from "../state/run-types.ts";
import { CleanupEditor } from "./CleanupEditor.tsx";

usePageTestServer();

function items(count: number, overrides: Parameters<typeof makeItem>[0] = {}) {
  return Array.from({ length: count }, (_, index) =>
    makeItem({
      id: `t1_${index}`,
      remoteId: `t1_${index}`,
      createdAt: new Date(Date.UTC(2024, 2, 10, 12) - index * 60_000).toISOString(),
      ...overrides,
    }),
  );
}

/** Alice connected and chosen, with the given items loaded. */
function editorWith(loaded = items(3), job = makeJob()) {
  store.allAccounts.value = [makeAccount()];
  store.items.value = loaded;
  store.loadedAccountIds.value = ["reddit-live:alice"];
  store.job.value = job;
  return render(<CleanupEditor />);
}

const runButton = () =>
  screen.getByRole("button", { name: /^(Preview selected items|Start |Cleanup finished|Loading Reddit history)/ });

describe("the calendar", () => {
  it("sets both ends from one choice, shows one selected day, and 'All time' clears them", () => {
    editorWith();
    expect(screen.queryByRole("button", { name: "Clear date filters" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "From" }));
    fireEvent.click(screen.getByRole("button", { name: "Next month" }));
    fireEvent.click(screen.getByRole("button", { name: "Previous month" }));
    const calendar = screen.getByRole("dialog");
    expect(calendar.textContent).toContain(new Date().toLocaleDateString("en-US", { month: "long", year: "numeric" }));
    fireEvent.click(within(calendar).getByRole("button", { name: "10" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    const { from, to } = store.job.value.filters;
    expect(from).toMatch(/^\d{4}-\d{2}-10$/);
    expect(to).toBe(from);
    const label = new Date(`${from}T12:00:00`).toLocaleDateString("en-US", {
      month: "short",
      day: "numeric",
      year: "numeric",
    });
    expect(screen.getByRole("button", { name: "From" }).textContent).toBe(label);
    expect(screen.getByRole("button", { name: "To" }).textContent).toBe(label);

    fireEvent.click(screen.getByRole("button", { name: "To" }));
    const pressed = within(screen.getByRole("dialog")).getAllByRole("button", { pressed: true });
    expect(pressed.map((button) => button.textContent)).toEqual(["10"]);
    fireEvent.keyDown(document.activeElement as Element, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "To" }));

    fireEvent.click(screen.getByRole("button", { name: "Clear date filters" }));
    expect(store.job.value.filters).toMatchObject({ from: "", to: "" });
    expect(screen.queryByRole("button", { name: "Clear date filters" })).toBeNull();
  });

  it("opens on the month of its end, marks the range, and marks today only in today's month", () => {
    vi.useFakeTimers({ now: new Date(2024, 4, 20, 9), toFake: ["Date"] });
    editorWith(items(1), makeJob({}, { from: "2024-05-01", to: "2024-05-31" }));
    fireEvent.click(screen.getByRole("button", { name: "To" }));
    const calendar = screen.getByRole("dialog");
    expect(within(calendar).getByText("May 2024")).toBeTruthy();
    const days = within(calendar).getAllByRole("button", { name: /^\d+$/ });
    expect(days).toHaveLength(31);
    expect(calendar.querySelectorAll(".calendar-blank")).toHaveLength(4);
    expect(days.filter((button) => button.classList.contains("in-range"))).toHaveLength(29);
    expect(
      days.filter((button) => button.getAttribute("aria-current") === "date").map((button) => button.textContent),
    ).toEqual(["20"]);
    fireEvent.click(within(calendar).getByRole("button", { name: "Next month" }));
    expect(within(calendar).getByText("June 2024")).toBeTruthy();
    expect(calendar.querySelector("[aria-current=date]")).toBeNull();
  });
});

describe("the matching items", () => {
  it("pages by 25 and returns to the first page when the keyword changes", () => {
    editorWith(items(26));
    const pager = screen.getByRole("navigation", { name: "Matching items pagination" });
    expect(pager.textContent).toContain("1-25 of 26");
    expect(within(pager).getByRole("button", { name: "Previous" })).toHaveProperty("disabled", true);
    fireEvent.click(within(pager).getByRole("button", { name: "Next" }));
    expect(pager.textContent).toContain("26-26 of 26");
    expect(within(pager).getByRole("button", { name: "Next" })).toHaveProperty("disabled", true);
    expect(screen.getAllByRole("listitem")).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "More filters" }));
    fireEvent.input(screen.getByLabelText("Keyword"), { target: { value: "phone" } });
    expect(store.job.value.filters.keyword).toBe("phone");
    expect(screen.getByRole("navigation", { name: "Matching items pagination" }).textContent).toContain("1-25 of 26");
  });

  it("shows each row's local calendar date, the row verb with the place, and the excerpt", () => {
    // 02:30 UTC on 10 March is still 9 March in New York, where the tests run.
    editorWith([makeItem({ createdAt: "2024-03-10T02:30:00.000Z", title: "Old  number", body: "call me\nany time" })]);
    const row = screen.getByRole("listitem");
    expect(row.textContent).toBe(
      "Mar 9, 2024Replace text in this comment r/privacy\u201cOld number: call me any time\u201dWill be cleaned",
    );
    expect(within(row).getByText("r/privacy").className).toBe("item-location");
  });

  it("follows a keystroke in the count, the breakdown and the list, and a job set elsewhere in the fields", async () => {
    editorWith([...items(3), makeItem({ id: "t3_p", remoteId: "t3_p", type: "post", body: "my bicycle" })]);
    fireEvent.click(screen.getByRole("button", { name: "More filters" }));
    fireEvent.input(screen.getByLabelText("Keyword"), { target: { value: "bicycle" } });
    await act(() => undefined);
    expect(document.querySelector(".count-label")?.textContent).toBe("1 item / 2 steps");
    expect(screen.getByText("1 post match the current filters.")).toBeTruthy();
    expect(screen.getAllByRole("listitem").map((row) => row.textContent)).toEqual([
      expect.stringContaining("my bicycle"),
    ]);
    // A preset or a restored run replaces the job whole: every field shows the new one.
    act(() => {
      store.job.value = makeJob({ action: "delete" }, { keyword: "nothing", locationIncludes: "pics" });
    });
    expect(screen.getByLabelText<HTMLInputElement>("Keyword").value).toBe("nothing");
    expect(screen.getByLabelText<HTMLInputElement>("Subreddit").value).toBe("pics");
    expect(screen.getByRole("button", { name: /^Delete/, pressed: true })).toBeTruthy();
    expect(document.querySelector(".count-label")?.textContent).toBe("0 items");
    expect(screen.getByText("No items match the current filters.")).toBeTruthy();
  });

  it("counts items and steps", () => {
    editorWith(items(1));
    expect(screen.getByText("1 item / 2 steps")).toBeTruthy();
    expect(screen.getByText("1 comment match the current filters.")).toBeTruthy();
  });
});

describe("blocked reasons and the run button", () => {
  it("without an account: disabled button, blocked box and the waiting line", () => {
    store.items.value = items(2);
    render(<CleanupEditor />);
    expect(runButton()).toHaveProperty("disabled", true);
    expect(screen.getByText("Choose an account before previewing.")).toBeTruthy();
    expect(screen.getByText("Matching items will appear here after the account is ready.")).toBeTruthy();
    expect(screen.getByRole("combobox", { name: "Account" }).textContent).toBe("Connect an account first");
  });

  it("an account that is not connected is blocked and hides the warnings", () => {
    store.allAccounts.value = [makeAccount({ status: "needs-auth" })];
    store.items.value = items(2);
    store.job.value = makeJob({ archiveFirst: false });
    render(<CleanupEditor />);
    expect(screen.getByText("Connect Reddit before loading real content.")).toBeTruthy();
    expect(screen.queryByText(/Saving a copy is off/)).toBeNull();
    expect(runButton()).toHaveProperty("disabled", true);
  });

  it.each([
    ["a preview", {}, undefined, "Preview selected items", false, false],
    ["preview off", { dryRun: false }, undefined, "Start replacing", true, false],
    ["a checked preview", {}, "preview", "Start replacing", true, false],
    ["a finished live run", { action: "delete" as const }, "live-done", "Cleanup finished", false, true],
    [
      "replace + delete, preview off",
      { action: "editDelete" as const, dryRun: false },
      undefined,
      "Start replacing + deleting",
      true,
      false,
    ],
    [
      "saving copies, preview off",
      { action: "archive" as const, dryRun: false },
      undefined,
      "Start saving copies",
      true,
      false,
    ],
  ])("%s", (_case, jobChanges, before, label, warns, disabled) => {
    editorWith(items(3), makeJob(jobChanges));
    act(() => {
      if (before === "preview") {
        store.previewRun.value = {
          planKey: store.planKey.value,
          count: 3,
          breakdown: "3 comments",
          action: "edit",
          createdAt: "",
        };
      }
      if (before === "live-done")
        store.runStatus.value = { ...idleRunStatus(), phase: "done", mode: "apply", planKey: store.planKey.value };
    });
    const button = screen.getByRole("button", { name: label });
    expect(button.classList.contains("button-warning")).toBe(warns);
    expect(button).toHaveProperty("disabled", disabled);
    if (before === "preview") {
      expect(
        screen.getByText("Preview checked 3 items (3 comments). The next click starts the live run."),
      ).toBeTruthy();
    }
  });

  it("calls run control when pressed, and waits while the account's history loads", () => {
    const run = vi.fn();
    registerRunControl({ run, pause: () => {}, stop: () => {} });
    editorWith(items(2));
    fireEvent.click(runButton());
    expect(run).toHaveBeenCalledTimes(1);
    act(() => {
      store.loadedAccountIds.value = [];
      store.items.value = [];
      store.loading.value = true;
    });
    expect(screen.getByText("Loading...")).toBeTruthy();
    expect(screen.getByText("Loading Reddit history for this account.")).toBeTruthy();
    expect(runButton().textContent).toBe("Loading Reddit history");
    expect(runButton()).toHaveProperty("disabled", true);
  });

  it("warns that a run without preview changes content at once", () => {
    editorWith(items(4), makeJob({ action: "delete", dryRun: false, archiveFirst: false }));
    expect(
      screen.getByText(
        "Preview is off. This will delete matching items for 4 matching items immediately. No saved copy will be created.",
      ),
    ).toBeTruthy();
    expect(screen.getByText("Saving a copy is off. Deleted or replaced content may not be recoverable.")).toBeTruthy();
  });

  it("locks the whole form while a run works, without warnings or run button", () => {
    editorWith(items(2), makeJob({ archiveFirst: false }));
    act(() => {
      store.runStatus.value = {
        ...idleRunStatus(),
        phase: "running",
        mode: "apply",
        message: "Deleting",
        completed: 0,
        total: 2,
      };
    });
    const form = [
      ...screen.getAllByRole("combobox"),
      screen.getByRole("button", { name: "From" }),
      screen.getByRole("button", { name: "To" }),
      ...within(screen.getByRole("group", { name: "What should Tidora do?" })).getAllByRole("button"),
      ...screen.getAllByRole("switch"),
      ...screen.getAllByRole("textbox"),
      ...screen.getAllByRole("button", { name: "Will be cleaned" }),
    ];
    // The preset and 3 filter selects, 2 days, 4 actions, 3 switches and 3 keep switches, the preset
    // name, 4 keep fields and the replacement text, 2 rows' keep switches.
    expect(form).toHaveLength(24);
    expect(form.every((control) => (control as HTMLButtonElement).disabled)).toBe(true);
    expect(screen.queryByText(/Saving a copy is off/)).toBeNull();
    expect(screen.queryByRole("button", { name: /^(Preview selected items|Start )/ })).toBeNull();
  });

  it("the toggles and action cards change the job at once", () => {
    editorWith();
    fireEvent.click(screen.getByRole("switch", { name: "Preview before changing anything" }));
    fireEvent.click(screen.getByRole("switch", { name: "Save a copy first" }));
    const actions = () => within(screen.getByRole("group", { name: "What should Tidora do?" }));
    fireEvent.click(actions().getByRole("button", { name: /^Delete/ }));
    expect(store.job.value).toMatchObject({ dryRun: false, archiveFirst: false, action: "delete" });
    expect(
      actions()
        .getByRole("button", { name: /^Delete/ })
        .getAttribute("aria-pressed"),
    ).toBe("true");
    expect(screen.getByRole("switch", { name: "Save a copy first" }).getAttribute("aria-checked")).toBe("false");
  });
});
