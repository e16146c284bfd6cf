import { describe, expect, it } from "vitest";
import { useLocalApiServer } from "../test-support/use-local-api-server";
import { followImport, sendExportFiles } from "./import-transport";
import type { ImportSending } from "./import-transport";

const server = useLocalApiServer();

function sessionOf(received: number[]) {
  return {
    importId: 7,
    resumed: received.some((bytes) => bytes > 0),
    files: received.map((bytes) => ({ received: bytes })),
  };
}

describe("sending the chosen export files", () => {
  it("sends each file's missing bytes as raw slices with their place in the address, then finishes", async () => {
    server.route("POST", "/api/reddit/import/start", { body: sessionOf([3, 0]) });
    server.route("POST", "/api/reddit/import/slice", { body: {} });
    server.route("POST", "/api/reddit/import/finish", { body: { phase: "reading", rowsRead: 0 } });
    const files = [new File(["abcde"], "comments.csv"), new File(["{[1234"], "posts.csv")];
    const told: ImportSending[] = [];

    const status = await sendExportFiles(files, (sending) => told.push(sending), 4);

    expect(status.phase).toBe("reading");
    const start = server.requests[0];
    expect(JSON.parse(start?.body ?? "")).toEqual({
      files: [
        { name: "comments.csv", size: 5 },
        { name: "posts.csv", size: 6 },
      ],
    });
    const slices = server.requests.filter((request) => request.path === "/api/reddit/import/slice");
    expect(slices.map((slice) => [slice.url.split("?")[1], slice.body])).toEqual([
      ["importId=7&file=0&offset=3", "de"],
      ["importId=7&file=1&offset=0", "{[12"],
      ["importId=7&file=1&offset=4", "34"],
    ]);
    expect(slices.every((slice) => slice.headers["content-type"] === "application/octet-stream")).toBe(true);
    expect(told.map((sending) => [sending.sent, sending.fileName])).toEqual([
      [5, "comments.csv"],
      [9, "posts.csv"],
      [11, "posts.csv"],
    ]);
    expect(told.every((sending) => sending.total === 11)).toBe(true);
    expect(server.requests.at(-1)?.body).toBe(JSON.stringify({ importId: 7 }));
  });

  it("stops at a refused slice with the service's words and never finishes", async () => {
    server.route("POST", "/api/reddit/import/start", { body: sessionOf([0]) });
    server.route("POST", "/api/reddit/import/slice", {
      status: 409,
      body: { error: "The disk is full: Tidora could not keep export.zip." },
    });
    server.route("POST", "/api/reddit/import/finish", { body: { phase: "reading" } });
    await expect(sendExportFiles([new File(["zip bytes"], "export.zip")], () => {})).rejects.toThrow(
      "The disk is full: Tidora could not keep export.zip.",
    );
    expect(server.requests.some((request) => request.path === "/api/reddit/import/finish")).toBe(false);
  });
});

describe("following the service while it reads", () => {
  it.each([
    ["done", ["reading", "hydrating", "hydrating", "done"]],
    ["failed", ["reading", "failed"]],
    ["none", ["none"]],
  ])("asks until the import is %s, telling every answer", async (last, phases) => {
    let asked = 0;
    server.route("GET", "/api/reddit/import/status", () => ({ body: { phase: phases[asked++] } }));
    const seen: string[] = [];
    const status = await followImport((next) => seen.push(next.phase), 1);
    expect(status.phase).toBe(last);
    expect(seen).toEqual(phases);
  });
});
