// @vitest-environment happy-dom
import { act, fireEvent, render, screen } from "@testing-library/preact";
import { describe, expect, it, vi } from "vitest";
import { makeAccount, makeItem, makeJob } from "../../engine/test-support/fixtures.ts";
import type { CleanupJob } from "../../engine/index.ts";
import { usePageTestServer } from "../test-support/page-test-kit.ts";
import { registerRunControl, store } from "../state/store.ts";
import { RunStatusLine } from "../run-display/RunStatusBox.tsx";
import { CleanupEditor } from "./CleanupEditor.tsx";

usePageTestServer();

const comments = Array.from({ length: 3 }, (_, index) => makeItem({ id: `t1_${index}`, remoteId: `t1_${index}` }));
const mixed = [...comments, makeItem({ id: "t3_p", remoteId: "t3_p", type: "post", title: "A post" })];

function editorWith(job: CleanupJob, loaded = comments) {
  const run = vi.fn();
  registerRunControl({ run, pause: () => {}, stop: () => {} });
  store.allAccounts.value = [makeAccount()];
  store.items.value = loaded;
  store.loadedAccountIds.value = ["reddit-live:alice"];
  store.job.value = job;
  // The run status box the frame places in the editor, which takes the focus once a run starts.
  render(<CleanupEditor runStatus={<RunStatusLine />} />);
  return run;
}

const startButton = () => screen.getByRole("button", { name: /^Start / });

describe("a live run that changes Reddit asks first", () => {
  it.each([
    [
      "replace + delete with copies",
      makeJob({ action: "editDelete", dryRun: false }),
      comments,
      "Replace and then delete 3 comments of u/alice?",
      "Copies are saved first. Reddit cannot undo a delete.",
      "Replace + delete",
    ],
    [
      "delete without copies, posts and comments",
      makeJob({ action: "delete", dryRun: false, archiveFirst: false }),
      mixed,
      "Delete 4 items of u/alice?",
      "No copies are saved. Reddit cannot undo a delete.",
      "Delete",
    ],
    [
      "replace text",
      makeJob({ action: "edit", dryRun: false }),
      comments,
      "Replace the text of 3 comments of u/alice?",
      "Copies are saved first. Reddit keeps no earlier text to go back to.",
      "Replace text",
    ],
  ])(
    "%s: names action, count, account and copies; only the confirming button runs",
    async (_case, job, loaded, question, detail, confirm) => {
      const run = editorWith(job, loaded);
      fireEvent.click(startButton());
      const dialog = screen.getByRole("alertdialog", { name: question });
      expect(dialog.getAttribute("aria-modal")).toBe("true");
      expect(screen.getByText(detail)).toBeTruthy();
      expect(run).not.toHaveBeenCalled();
      expect(document.activeElement?.textContent).toBe("Cancel");
      run.mockImplementation(() => {
        store.runStatus.value = {
          phase: "running",
          mode: "apply",
          message: "Working",
          completed: 0,
          total: loaded.length,
        };
      });
      fireEvent.click(screen.getByRole("button", { name: confirm }));
      expect(run).toHaveBeenCalledTimes(1);
      expect(screen.queryByRole("alertdialog")).toBeNull();
      // The run button gives way to the run status box, which takes the focus.
      await act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));
      expect(document.activeElement).toBe(screen.getByRole("region", { name: "Cleanup run" }));
    },
  );

  it("Cancel and Escape both leave Reddit alone and give focus back; Tab stays inside the dialog", async () => {
    const run = editorWith(makeJob({ action: "editDelete", dryRun: false }));
    fireEvent.click(startButton());
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("alertdialog")).toBeNull();
    await act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));
    expect(document.activeElement).toBe(startButton());

    fireEvent.click(startButton());
    const confirm = screen.getByRole("button", { name: "Replace + delete" });
    fireEvent.keyDown(document.activeElement as Element, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(confirm);
    fireEvent.keyDown(confirm, { key: "Tab" });
    expect(document.activeElement?.textContent).toBe("Cancel");
    fireEvent.keyDown(document.activeElement as Element, { key: "Escape" });
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(run).not.toHaveBeenCalled();
  });

  it("a checked preview promoted to its live run asks too; a preview and saving copies do not", () => {
    const run = editorWith(makeJob({ action: "editDelete" }));
    fireEvent.click(screen.getByRole("button", { name: "Preview selected items" }));
    expect(run).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("alertdialog")).toBeNull();

    act(() => {
      store.previewRun.value = {
        planKey: store.planKey.value,
        count: 3,
        breakdown: "3 comments",
        action: "editDelete",
        createdAt: "",
      };
    });
    fireEvent.click(screen.getByRole("button", { name: "Start replacing + deleting" }));
    expect(screen.getByRole("alertdialog", { name: "Replace and then delete 3 comments of u/alice?" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));

    act(() => {
      store.job.value = makeJob({ action: "archive", dryRun: false });
    });
    fireEvent.click(screen.getByRole("button", { name: "Start saving copies" }));
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(run).toHaveBeenCalledTimes(2);
  });
});
