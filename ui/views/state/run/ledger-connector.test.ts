// @vitest-environment happy-dom
// @vitest-environment-options {"settings":{"fetch":{"disableSameOriginPolicy":true}}}
import { describe, expect, it } from "vitest";
import { RedditConnector, runCleanup } from "../../../engine/index.ts";
import type { ContentItem } from "../../../engine/index.ts";
import { useLocalApiServer } from "../../../engine/test-support/use-local-api-server.ts";
import { aliceItems, deleteJob } from "../../test-support/run-test-fixtures.ts";
import { ledgerConnector } from "./ledger-connector.ts";
import { linkOf } from "./ledger-open.ts";
import type { RunPart } from "./run-part.ts";

const server = useLocalApiServer();

describe("the ledger connector in a replace-then-delete run", () => {
  it("says which deletes come without an edit because the text already is the replacement", async () => {
    const job = deleteJob({ action: "editDelete", archiveFirst: false });
    const [plain, placeholder] = aliceItems(2) as [ContentItem, ContentItem];
    const items = [plain, { ...placeholder, body: "  removed by tidora. " }];
    for (const position of [0, 1]) {
      for (const what of ["edit", "delete"]) {
        server.route("POST", `/api/ledger/runs/7/items/${position}/${what}`, { body: { ok: true } });
      }
    }
    const positions = new Map(items.map((item, index) => [item, index]));
    const part = { job, activeBefore: 0, partStart: Date.now() } as unknown as RunPart;
    const link = linkOf(part, { runId: 7, driver: "d", positions, nextIndex: 0 });
    await runCleanup({ job, items } as never, ledgerConnector(new RedditConnector(), link));

    const sent = server.requests.map((request) => [request.path, JSON.parse(request.body)]);
    expect(sent.map(([path]) => path)).toEqual([
      "/api/ledger/runs/7/items/0/edit",
      "/api/ledger/runs/7/items/0/delete",
      "/api/ledger/runs/7/items/1/delete",
    ]);
    expect(sent[1]?.[1]).not.toHaveProperty("replacementInPlace");
    expect(sent[2]?.[1]).toMatchObject({ driver: "d", replacementInPlace: true });
  });

  it("waits for a change of the item that an earlier page left on its way, then goes on", async () => {
    const job = deleteJob({ archiveFirst: false });
    const [item] = aliceItems(1) as [ContentItem];
    let asked = 0;
    server.route("POST", "/api/ledger/runs/7/items/0/delete", () => {
      asked += 1;
      return asked === 1
        ? { status: 409, body: { error: "A change of this item is already on its way to Reddit.", code: "in_flight" } }
        : { body: { ok: true, alreadyDone: true } };
    });
    const part = { job, activeBefore: 0, partStart: Date.now() } as unknown as RunPart;
    const link = linkOf(part, { runId: 7, driver: "d", positions: new Map([[item, 0]]), nextIndex: 0 });
    const outcome = await runCleanup({ job, items: [item] } as never, ledgerConnector(new RedditConnector(), link));
    expect(asked).toBe(2);
    expect(outcome.summary.deleted).toBe(1);
  });
});
