// @vitest-environment happy-dom
// The keep fields, single-item keeps and the replacement text in the cleanup editor.
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { describe, expect, it } from "vitest";
import { makeAccount, makeItem, makeJob } from "../../engine/test-support/fixtures.ts";
import { stopAfterTest, usePageTestServer } from "../test-support/page-test-kit.ts";
import { resetStore, store } from "../state/store.ts";
import { CleanupEditor } from "./CleanupEditor.tsx";
import { KEPT_ITEMS_KEY, readKeptIds, startKeptMemory } from "./kept-memory.ts";

const getServer = usePageTestServer();

function items(count: number) {
  return Array.from({ length: count }, (_, index) =>
    makeItem({
      id: `t1_${index}`,
      remoteId: `t1_${index}`,
      score: index * 10,
      location: index % 2 === 0 ? "r/privacy" : "r/pics",
      createdAt: new Date(Date.UTC(2024, 2, 10, 12) - index * 60_000).toISOString(),
    }),
  );
}

function editorWith(loaded = items(4), job = makeJob({ action: "delete" })) {
  store.allAccounts.value = [makeAccount()];
  store.items.value = loaded;
  store.loadedAccountIds.value = ["reddit-live:alice"];
  store.job.value = job;
  return render(<CleanupEditor />);
}

const runButton = () => screen.getByRole("button", { name: /^(Preview selected items|Start )/ });
const planIds = () => store.plan.value.items.map((item) => item.id);

describe("keep rules in the editor", () => {
  it("keeps by subreddit and score, says how many, and refuses a score that is not a number", () => {
    editorWith();
    fireEvent.input(screen.getByLabelText("Never clean these subreddits"), { target: { value: "PICS" } });
    expect(planIds()).toEqual(["t1_0", "t1_2"]);
    fireEvent.input(screen.getByLabelText("Keep a score of at least"), { target: { value: "20" } });
    expect(planIds()).toEqual(["t1_0"]);
    expect(screen.getByText("kept: 1 by score, 2 by subreddit")).toBeTruthy();

    // A mistyped score shows its message, keeps the rule it had and blocks the run.
    fireEvent.input(screen.getByLabelText("Keep a score of at least"), { target: { value: "2O" } });
    expect(screen.getByRole("alert").textContent).toBe("Enter the score as a whole number, such as 10.");
    expect((screen.getByLabelText("Keep a score of at least") as HTMLInputElement).value).toBe("2O");
    expect(store.job.value.keep?.minScore).toBe(20);
    expect(runButton().hasAttribute("disabled")).toBe(true);
    fireEvent.input(screen.getByLabelText("Keep a score of at least"), { target: { value: "" } });
    expect(planIds()).toEqual(["t1_0", "t1_2"]);
    expect(runButton().hasAttribute("disabled")).toBe(false);
  });

  // Each field does what its label says: the plan holds exactly the items the words promise to clean.
  it.each([
    ["Clean only these subreddits", "r/pics", ["t1_1", "t1_3"]],
    ["Never clean these subreddits", "pics", ["t1_0", "t1_2"]],
    ["Keep a score of at least", "20", ["t1_0", "t1_1"]],
  ])("%s: %s", (label, text, cleaned) => {
    editorWith();
    fireEvent.input(screen.getByLabelText(label), { target: { value: text } });
    expect(planIds()).toEqual(cleaned);
  });

  it("Keep items newer than (days) keeps the recent items and cleans the older ones", () => {
    const day = 86_400_000;
    const ago = (days: number) => new Date(Date.now() - days * day).toISOString();
    editorWith([
      makeItem({ id: "t1_new", remoteId: "t1_new", createdAt: ago(2) }),
      makeItem({ id: "t1_old", remoteId: "t1_old", createdAt: ago(40) }),
    ]);
    fireEvent.input(screen.getByLabelText("Keep items newer than (days)"), { target: { value: "30" } });
    expect(planIds()).toEqual(["t1_old"]);
  });

  it("refuses an age of 0 days next to its field", () => {
    editorWith();
    fireEvent.input(screen.getByLabelText("Keep items newer than (days)"), { target: { value: "0" } });
    expect(screen.getByRole("alert").textContent).toBe("The age must be at least 1 day.");
    expect(screen.getByText("Fix the keep rules first.")).toBeTruthy();
  });

  it("keeps a row with its switch, shows it in Kept, and cleans it again from either place", () => {
    editorWith();
    const list = () => screen.getByRole("heading", { name: "Matching items" }).closest("section") as HTMLElement;
    const switches = () => within(list()).getAllByRole("button", { name: /^(Kept|Will be cleaned)$/ });
    fireEvent.click(switches()[1] as HTMLElement);
    fireEvent.click(switches()[3] as HTMLElement);
    expect(planIds()).toEqual(["t1_0", "t1_2"]);
    // The kept rows stay in their places, and each switch says what will happen to its item.
    expect(switches().map((toggle) => [toggle.textContent, toggle.getAttribute("aria-pressed")])).toEqual([
      ["Will be cleaned", "false"],
      ["Kept", "true"],
      ["Will be cleaned", "false"],
      ["Kept", "true"],
    ]);
    expect(screen.getByText("kept: 2 by hand")).toBeTruthy();
    const kept = screen.getByRole("heading", { name: "Kept (2)" }).closest("section") as HTMLElement;
    fireEvent.click(within(kept).getAllByRole("button", { name: "Release" })[0] as HTMLElement);
    expect(planIds()).toEqual(["t1_0", "t1_1", "t1_2"]);
    fireEvent.click(within(list()).getByRole("button", { name: "Kept" }));
    expect(planIds()).toEqual(["t1_0", "t1_1", "t1_2", "t1_3"]);
    expect(screen.queryByRole("heading", { name: /^Kept/ })).toBeNull();
  });
});

describe("kept items across starts", () => {
  /** A local storage in memory; `full` makes every write fail as a full storage does. */
  function memoryStorage() {
    const values = new Map<string, string>();
    const storage = {
      full: false,
      getItem: (key: string) => values.get(key) ?? null,
      setItem: (key: string, value: string) => {
        if (storage.full) throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
        values.set(key, value);
      },
      removeItem: (key: string) => void values.delete(key),
    };
    return storage;
  }

  it("remembers the items kept by hand for the next start, forgets released ones, and says when it cannot store them", () => {
    const storage = memoryStorage();
    const stopFirst = startKeptMemory(storage as unknown as Storage);
    editorWith();
    const ticks = () =>
      within(screen.getByRole("heading", { name: "Matching items" }).closest("section")!).getAllByRole("button", {
        name: /^(Kept|Will be cleaned)$/,
      });
    fireEvent.click(ticks()[1] as HTMLElement);
    fireEvent.click(ticks()[3] as HTMLElement);
    expect(storage.getItem(KEPT_ITEMS_KEY)).toBe('{"ids":["t1_1","t1_3"]}');

    // The next start: a fresh page reads them back before the history is loaded.
    stopFirst();
    cleanup();
    resetStore();
    stopAfterTest(startKeptMemory(storage as unknown as Storage));
    expect(store.job.value.keep?.itemIds).toEqual(["t1_1", "t1_3"]);
    store.allAccounts.value = [makeAccount()];
    store.loadedAccountIds.value = ["reddit-live:alice"];
    render(<CleanupEditor />);
    expect(screen.getByRole("heading", { name: "Kept (2)" })).toBeTruthy();
    // The account's history arrives and the job turns to it, keeping what it holds.
    store.job.value = { ...makeJob({ action: "delete" }), keep: store.job.value.keep };
    store.items.value = items(4);
    expect(planIds()).toEqual(["t1_0", "t1_2"]);

    fireEvent.click(screen.getByRole("button", { name: "Release all" }));
    expect(storage.getItem(KEPT_ITEMS_KEY)).toBeNull();

    storage.full = true;
    fireEvent.click(ticks()[0] as HTMLElement);
    expect(screen.getByRole("alert").textContent).toMatch(/^Tidora could not store this list/);
    expect(planIds()).toEqual(["t1_1", "t1_2", "t1_3"]);
  });

  it.each([
    ["nothing stored", null, []],
    ["not JSON", "{ids:", []],
    ["no list", '{"ids":"t1_a"}', []],
    ["odd entries", '{"ids":[1,"t1_a","","t1_a",null,"t1_b"]}', ["t1_a", "t1_b"]],
  ])("reads %s as the kept ids it can use", (_case, value, expected) => {
    const storage = memoryStorage();
    if (value !== null) storage.setItem(KEPT_ITEMS_KEY, value);
    expect(readKeptIds(storage as unknown as Storage)).toEqual(expected);
  });
});

describe("the replacement text", () => {
  it("shows the text and its count, refuses an empty one, and marks items already replaced", () => {
    const loaded = [
      ...items(2),
      makeItem({ id: "done", body: "Removed by Tidora.", createdAt: "2024-03-10T13:00:00.000Z" }),
    ];
    editorWith(loaded, makeJob({ action: "edit" }));
    const field = screen.getByLabelText("Replacement text") as HTMLTextAreaElement;
    expect(field.value).toBe("Removed by Tidora.");
    expect(screen.getByText("18 / 10,000 characters")).toBeTruthy();
    expect(screen.getByText(/Already reads the replacement/)).toBeTruthy();
    expect(planIds()).toEqual(["t1_0", "t1_1"]);

    fireEvent.input(field, { target: { value: "   " } });
    expect(screen.getByRole("alert").textContent).toBe("The replacement text cannot be empty.");
    expect(runButton().hasAttribute("disabled")).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Use the default" }));
    expect(store.job.value.replacementText).toBe("Removed by Tidora.");
    fireEvent.click(screen.getByRole("switch", { name: "Vary the text slightly per item" }));
    expect(store.job.value.varyText).toBe(true);
  });
});

describe("presets", () => {
  it("saves the settings under a name, refuses a taken name by the field, and puts a picked preset into the job", async () => {
    const server = getServer();
    const stored: { id: string; name: string; job: unknown }[] = [];
    server.route("GET", "/api/presets", () => ({ body: { presets: stored } }));
    server.route("POST", "/api/presets", (request) => {
      const { name, job } = JSON.parse(request.body) as { name: string; job: unknown };
      if (stored.some((preset) => preset.name.toLowerCase() === name.toLowerCase())) {
        return {
          status: 409,
          body: { error: `A preset named \u201c${name}\u201d already exists; choose another name.` },
        };
      }
      const preset = { id: `preset-${stored.length + 1}`, name, job, createdAt: "", updatedAt: "" };
      stored.push(preset);
      return { body: preset };
    });
    editorWith();
    fireEvent.input(screen.getByLabelText("Never clean these subreddits"), { target: { value: "r/pics" } });
    fireEvent.input(screen.getByLabelText("Preset name"), { target: { value: "No pics" } });
    fireEvent.click(screen.getByRole("button", { name: "Save as preset" }));
    await waitFor(() => expect(screen.getByRole("option", { name: "No pics" })).toBeTruthy());
    expect(stored[0]?.job).toMatchObject({ action: "delete", keep: { excludeSubreddits: ["r/pics"] } });
    expect(stored[0]?.job).not.toHaveProperty("dryRun");

    fireEvent.click(screen.getByRole("button", { name: "Save as preset" }));
    await waitFor(() =>
      expect(screen.getByRole("alert").textContent).toBe(
        "A preset named \u201cNo pics\u201d already exists; choose another name.",
      ),
    );

    // Change the job, then pick the preset back.
    fireEvent.input(screen.getByLabelText("Never clean these subreddits"), { target: { value: "" } });
    fireEvent.click(screen.getByRole("button", { name: /^Save copies/ }));
    fireEvent.change(screen.getByLabelText("Preset"), { target: { value: "preset-1" } });
    expect(store.job.value.action).toBe("delete");
    expect(store.job.value.keep?.excludeSubreddits).toEqual(["r/pics"]);
    expect((screen.getByLabelText("Never clean these subreddits") as HTMLInputElement).value).toBe("r/pics");
    expect(store.job.value.filters.accountId).toBe("reddit-live:alice");
  });
});
