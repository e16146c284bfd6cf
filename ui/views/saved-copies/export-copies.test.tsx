// @vitest-environment happy-dom
// @vitest-environment-options {"settings":{"fetch":{"disableSameOriginPolicy":true}}}
// "Export" on Saved Copies: asks the service for the copies the search shows, saves the file, and
// says why when it cannot.
import { act, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { describe, expect, it, vi } from "vitest";
import { makeItem } from "../../engine/test-support/fixtures.ts";
import { usePageTestServer } from "../test-support/page-test-kit.ts";
import { SavedCopiesScreen } from "./SavedCopiesScreen.tsx";

const getServer = usePageTestServer();

describe("export", () => {
  it("downloads the copies the search shows in the chosen form, and shows a failure", async () => {
    const server = getServer();
    server.route("GET", "/api/archive/export", (request) =>
      request.url.includes("format=csv")
        ? { body: "saved_at,text\r\n" }
        : { status: 500, body: { error: "database is locked" } },
    );
    // The screen shows the page of copies the service answers.
    const copy = {
      id: "archive-1",
      jobId: "j",
      action: "edit",
      archivedAt: "2026-06-19T15:30:00.000Z",
      item: makeItem({ body: "phone" }),
    };
    server.route("GET", "/api/archive", { body: { records: [copy], nextCursor: null, total: 1 } });
    const saved: { name: string; href: string }[] = [];
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      saved.push({ name: this.download, href: this.href });
    });
    render(<SavedCopiesScreen />);
    await screen.findByText("1 copy shown from 1 saved copy.");
    fireEvent.input(screen.getByRole("searchbox", { name: "Search saved copies" }), { target: { value: " Phone " } });
    fireEvent.change(screen.getByRole("combobox", { name: "Export format" }), { target: { value: "csv" } });
    fireEvent.click(screen.getByRole("button", { name: "Export" }));
    await waitFor(() =>
      expect(screen.getByRole("status").textContent).toBe(
        "Exported the copies that match \u201cPhone\u201d as CSV to your downloads as tidora-saved-copies.csv.",
      ),
    );
    expect(saved).toEqual([{ name: "tidora-saved-copies.csv", href: expect.stringMatching(/^blob:/) }]);
    const sent = server.requests.find((request) => request.path === "/api/archive/export");
    expect(sent?.url).toBe("/api/archive/export?format=csv&q=Phone&account=reddit-live%3A");
    expect(sent?.headers["content-type"]).toBe("application/json");

    fireEvent.change(screen.getByRole("combobox", { name: "Export format" }), { target: { value: "json" } });
    fireEvent.click(screen.getByRole("button", { name: "Export" }));
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("The export failed: database is locked"));
    expect(saved).toHaveLength(1);

    // Inside the desktop shell the file is handed to its save dialog: the line says so.
    globalThis.__TIDORA_BRIDGE__ = { invoke: async () => null };
    fireEvent.change(screen.getByRole("combobox", { name: "Export format" }), { target: { value: "csv" } });
    fireEvent.click(screen.getByRole("button", { name: "Export" }));
    await waitFor(() =>
      expect(screen.getByRole("status").textContent).toBe(
        "Exported the copies that match \u201cPhone\u201d as CSV; choose where to keep the file in the save dialog.",
      ),
    );
    // The shell reports where the file went (as its downloads do), and the line names it; a report
    // about another file changes nothing.
    const shellSays = (detail: object) =>
      act(() => void document.dispatchEvent(new CustomEvent("tidora-download-ended", { detail })));
    shellSays({ name: "other.json", path: "/tmp/other.json", saved: true, error: "" });
    shellSays({ name: "tidora-saved-copies.csv", path: "/home/me/Documents/phone.csv", saved: true, error: "" });
    expect(screen.getByRole("status").textContent).toBe(
      "Exported the copies that match \u201cPhone\u201d as CSV to /home/me/Documents/phone.csv.",
    );
    fireEvent.click(screen.getByRole("button", { name: "Export" }));
    await waitFor(() => expect(screen.getByRole("status").textContent).toMatch(/in the save dialog\.$/));
    shellSays({ name: "tidora-saved-copies.csv", path: "", saved: false, error: "cancelled" });
    expect(screen.getByRole("status").textContent).toBe(
      "Nothing was saved: the save dialog was closed. Export again to save the copies that match \u201cPhone\u201d.",
    );
    delete globalThis.__TIDORA_BRIDGE__;
    click.mockRestore();
  });
});
