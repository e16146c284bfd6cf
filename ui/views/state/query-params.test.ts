// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { handleQueryParameters } from "./query-params.ts";
import { setPageAddress, usePageTestServer } from "../test-support/page-test-kit.ts";
import { store } from "./store.ts";

const server = usePageTestServer();

describe("address parameters", () => {
  it.each([
    ["?reddit=connected", "accounts", undefined, { level: "success", message: "Reddit connected." }, "/"],
    [
      "?reddit=error",
      "accounts",
      "Reddit connection failed.",
      { level: "error", message: "Reddit connection failed: unknown error" },
      "/",
    ],
    [
      "?reddit=error&message=Access%20denied",
      "accounts",
      "Access denied",
      { level: "error", message: "Reddit connection failed: Access denied" },
      "/",
    ],
    ["?reddit=maybe", "cleanup", undefined, undefined, "/?reddit=maybe"],
    ["?discord=connected", "cleanup", undefined, undefined, "/?discord=connected"],
  ])("%s", (query, view, error, entry, address) => {
    setPageAddress(server(), `/${query}`);
    handleQueryParameters();
    expect(store.activeView.value).toBe(view);
    expect(store.connectionError.value).toBe(error);
    expect(store.logs.value[0]).toEqual(entry === undefined ? undefined : expect.objectContaining(entry));
    expect(window.location.pathname + window.location.search).toBe(address);
  });
});
