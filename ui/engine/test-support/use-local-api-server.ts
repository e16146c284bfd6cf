// The local API test server for one test file: started before its first test, emptied of routes
// and recorded requests before each test, closed after its last. A file that needs more set-up per
// test adds its own `beforeEach` after calling this; that one runs after the reset.
import { afterAll, beforeAll, beforeEach } from "vitest";
import { startLocalApiServer, type LocalApiTestServer } from "./local-api-server";

/**
 * Registers the file's server hooks and returns the server. Call it at the top level of a test
 * file; use the server inside tests and hooks, as it is not running while the file is collected.
 */
export function useLocalApiServer(): LocalApiTestServer {
  let running: LocalApiTestServer | undefined;
  const current = (): LocalApiTestServer => {
    if (!running) throw new Error("The test server is not running.");
    return running;
  };
  beforeAll(async () => {
    running = await startLocalApiServer();
  });
  afterAll(async () => {
    await running?.close();
  });
  beforeEach(() => current().reset());
  return {
    get requests() {
      return current().requests;
    },
    get base() {
      return current().base;
    },
    route: (method, path, route) => current().route(method, path, route),
    routeMatching: (method, pattern, route) => current().routeMatching(method, pattern, route),
    reset: () => current().reset(),
    close: () => current().close(),
  };
}
