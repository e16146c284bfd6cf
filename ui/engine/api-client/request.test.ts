import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import {
  isRetryableLocalError,
  LocalApiError,
  localApiBase,
  localApiRequest,
  localApiSend,
  localHistoryRequest,
} from "../index";
import { startLocalApiServer, type LocalApiTestServer } from "../test-support/local-api-server";

let server: LocalApiTestServer;
beforeAll(async () => {
  server = await startLocalApiServer();
});
afterAll(() => server.close());
beforeEach(() => server.reset());

describe("localApiRequest", () => {
  it("talks to the build's base address, which the test server listens on", () => {
    expect(localApiBase).toBe(server.base);
  });

  it("sends JSON with the caller's method, body and headers, the caller winning on a clash", async () => {
    server.route("POST", "/api/thing", { body: { ok: true, nested: { kept: 1 } } });
    const answer = await localApiRequest("/api/thing?a=1&b=2", {
      method: "POST",
      body: '{"x":1}',
      headers: { "content-type": "application/json; charset=utf-8", "X-Extra": "yes" },
    });
    expect(answer).toEqual({ ok: true, nested: { kept: 1 } });
    const [request] = server.requests;
    expect(request).toMatchObject({ method: "POST", url: "/api/thing?a=1&b=2", body: '{"x":1}' });
    expect(request?.headers["content-type"]).toBe("application/json; charset=utf-8");
    expect(request?.headers["x-extra"]).toBe("yes");
  });

  it("sends GET with Content-Type application/json and no body by default", async () => {
    server.route("GET", "/api/thing", { body: { fine: 1 } });
    await localApiRequest("/api/thing");
    expect(server.requests[0]).toMatchObject({ method: "GET", body: "" });
    expect(server.requests[0]?.headers["content-type"]).toBe("application/json");
  });

  it.each<[string, number, unknown, string]>([
    ["a non-JSON 404", 404, "<html>Not here</html>", "Tidora API request failed: 404"],
    ["an error text", 500, { error: "database is locked" }, "database is locked"],
    ["an error of another type", 400, { error: { field: "text" } }, '{"field":"text"}'],
    ["a null error", 503, { error: null }, "Tidora API request failed: 503"],
    ["an empty error text", 500, { error: "" }, ""],
    ["a JSON array", 502, [1, 2], "Tidora API request failed: 502"],
  ])("fails on %s with the text to show", async (_name, status, body, message) => {
    server.route("GET", "/api/fail", { status, body });
    const failure = await localApiRequest("/api/fail").catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(LocalApiError);
    expect(failure).toMatchObject({ message, status });
  });

  it.each([
    ["an empty body", ""],
    ["a body that is not JSON", "ok"],
    ["a JSON text that is not an object", "[1]"],
  ])("treats %s in a success as an empty object", async (_name, body) => {
    server.route("POST", "/api/empty", { status: 200, body });
    await expect(localApiRequest("/api/empty", { method: "POST", body: "{}" })).resolves.toEqual({});
  });

  it("fails with the network layer's error when the service cannot be reached", async () => {
    await server.close();
    try {
      const failure = await localApiRequest("/api/reddit/status").catch((error: unknown) => error);
      expect(failure).toBeInstanceOf(TypeError);
      expect(failure).not.toBeInstanceOf(LocalApiError);
    } finally {
      server = await startLocalApiServer();
    }
  });
});

describe("localApiSend", () => {
  it("sends like localApiRequest and resolves on success whatever the answer's body", async () => {
    server.route("POST", "/api/step", { status: 200, body: "not json" });
    await expect(localApiSend("/api/step", { method: "POST", body: '{"x":1}' })).resolves.toBeUndefined();
    expect(server.requests[0]).toMatchObject({ method: "POST", url: "/api/step", body: '{"x":1}' });
    expect(server.requests[0]?.headers["content-type"]).toBe("application/json");
  });

  it("fails with the answer's text, status and body so a caller can tell answers apart", async () => {
    server.route("POST", "/api/step", { status: 507, body: { error: "The disk is full.", code: "copy_not_saved" } });
    const failure = await localApiSend("/api/step", { method: "POST", body: "{}" }).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(LocalApiError);
    expect(failure).toMatchObject({ message: "The disk is full.", status: 507, body: { code: "copy_not_saved" } });
  });
});

describe("localHistoryRequest", () => {
  it("answers like localApiRequest within the limit", async () => {
    server.route("GET", "/api/job-logs", { body: { logs: [] } });
    server.route("GET", "/api/broken", { status: 500, body: { error: "SQLITE_BUSY" } });
    await expect(localHistoryRequest("/api/job-logs")).resolves.toEqual({ logs: [] });
    await expect(localHistoryRequest("/api/broken")).rejects.toThrow("SQLITE_BUSY");
  });

  it("clears its timer however the request ends", async () => {
    server.route("GET", "/api/ok", { body: {} });
    server.route("GET", "/api/bad", { status: 500, body: { error: "no" } });
    const setSpy = vi.spyOn(globalThis, "setTimeout");
    const clearSpy = vi.spyOn(globalThis, "clearTimeout");
    try {
      await localHistoryRequest("/api/ok");
      await localHistoryRequest("/api/bad").catch(() => undefined);
      const limits = setSpy.mock.results.filter((_, index) => setSpy.mock.calls[index]?.[1] === 6000);
      expect(limits).toHaveLength(2);
      for (const limit of limits) expect(clearSpy.mock.calls.map((call) => call[0])).toContain(limit.value);
    } finally {
      setSpy.mockRestore();
      clearSpy.mockRestore();
    }
  });

  it("lets the caller's signal replace the limit", async () => {
    server.route("GET", "/api/archive", { body: {}, delayMs: 2000 });
    const controller = new AbortController();
    setTimeout(() => controller.abort(), 50);
    const failure = await localHistoryRequest("/api/archive", { signal: controller.signal }).catch(
      (error: unknown) => error,
    );
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).name).toBe("AbortError");
  });
});

describe("isRetryableLocalError", () => {
  it.each([
    ["database is locked", true],
    ["DATABASE IS LOCKED", true],
    ["No logged-in Reddit session yet", true],
    ["Error: SQLITE_BUSY: busy", true],
    ["Service temporarily unavailable", true],
    ["database disk image is malformed", true],
    ["file is not a database", true],
    ["Unable to open database file", true],
    ["Reddit sign-in was refused", false],
    ["", false],
  ])("%j → %s", (message, expected) => {
    expect(isRetryableLocalError(message)).toBe(expected);
  });
});
