// Shared set-up of the view tests: the local API test server, a page whose address has the
// server's origin (so requests are same-origin, as they are for the service's allowed origins), a
// fresh store for every test, and waiting on real HTTP answers while timers are fake.
import { cleanup } from "@testing-library/preact";
import { afterEach, beforeEach, vi } from "vitest";
import type { LocalApiTestServer } from "../../engine/test-support/local-api-server.ts";
import { useLocalApiServer } from "../../engine/test-support/use-local-api-server.ts";
import { resetStore } from "../state/store.ts";

// Captured before any test fakes the timers, so waits on real I/O keep working.
const realSetTimeout = globalThis.setTimeout.bind(globalThis);

/** Sets the page address (path and query) on the test server's origin. */
export function setPageAddress(server: LocalApiTestServer, pathAndQuery = "/"): void {
  (window as unknown as { happyDOM: { setURL(url: string): void } }).happyDOM.setURL(server.base + pathAndQuery);
}

/**
 * Starts the test server for the file and gives each test a fresh store, server and address.
 * Returns a getter for the server.
 */
export function usePageTestServer(): () => LocalApiTestServer {
  const server = useLocalApiServer();
  beforeEach(() => {
    setPageAddress(server);
    resetStore();
  });
  afterEach(() => {
    for (const stop of running.splice(0)) stop();
    cleanup();
    vi.useRealTimers();
  });
  return () => server;
}

/**
 * Waits in real time until `check` holds; fails after about two seconds. Counts its own steps, as
 * the clocks themselves may be fake.
 */
export async function until(check: () => boolean, what = "the expected state"): Promise<void> {
  for (let step = 0; !check(); step += 1) {
    if (step > 400) throw new Error(`Timed out waiting for ${what}.`);
    await new Promise((resolve) => realSetTimeout(resolve, 5));
  }
}

const running: (() => void)[] = [];

/** Keeps a watcher's stop function so that it is called after the test, passed or failed. */
export function stopAfterTest<T extends () => void>(stop: T): T {
  running.push(stop);
  return stop;
}

/** Lets answers already on their way arrive (real time), for checks that nothing more happens. */
export async function quietPeriod(ms = 60): Promise<void> {
  await new Promise((resolve) => realSetTimeout(resolve, ms));
}

/** Number of requests to a path (without query) received so far. */
export function requestCount(server: LocalApiTestServer, path: string): number {
  return server.requests.filter((request) => request.path === path).length;
}

/** Routes the three connection reads (configuration, status, browser availability) with these bodies. */
export function routeConnection(
  server: LocalApiTestServer,
  {
    config = { loginReady: true },
    status = { connected: false },
    browser = { available: true },
  }: {
    config?: object;
    status?: object;
    browser?: object;
  } = {},
): void {
  server.route("GET", "/api/reddit/config", { body: config });
  server.route("GET", "/api/reddit/status", { body: status });
  server.route("GET", "/api/local-browser/status", { body: browser });
}
