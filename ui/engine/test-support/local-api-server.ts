// A real HTTP server on 127.0.0.1 standing in for the local API service in tests, listening on the
// port of the engine's base address (moved off 8787 with TIDORA_TEST_API_PORT). It records every
// request exactly as it arrived and answers from routes the test sets. Engine and view tests share
// it; `useLocalApiServer()` (use-local-api-server.ts) starts, resets and closes it for a test file.

import { createServer, type IncomingHttpHeaders, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";

/** One request as the server received it. */
export interface ReceivedRequest {
  method: string;
  /** The path with its query, exactly as sent. */
  url: string;
  /** The path without its query. */
  path: string;
  headers: IncomingHttpHeaders;
  /** The raw body text. */
  body: string;
}

/** How the server answers one request. */
export interface TestReply {
  /** Status code, 200 when absent. */
  status?: number;
  /** An object or array is sent as JSON; a string is sent as it stands. Absent: an empty body. */
  body?: unknown;
  /** Wait this long before answering. */
  delayMs?: number;
}

/** Answers a request; may be asynchronous. */
export type TestRoute = TestReply | ((request: ReceivedRequest) => TestReply | Promise<TestReply>);

/** The running server. */
export interface LocalApiTestServer {
  /** Every request received since the last `reset`, oldest first. */
  readonly requests: ReceivedRequest[];
  /** The base address the server listens on, as the engine sees it. */
  readonly base: string;
  /** Answers `method path` (path without query) with the route from now on. */
  route(method: string, path: string, route: TestRoute): void;
  /** Answers `method` on every path `pattern` matches (whole path) that has no exact route; the newest match wins. */
  routeMatching(method: string, pattern: RegExp, route: TestRoute): void;
  /** Forgets every route and recorded request. */
  reset(): void;
  /** Stops the server and drops open connections. */
  close(): Promise<void>;
}

function send(response: ServerResponse, reply: TestReply): void {
  if (response.destroyed) return;
  const body = reply.body;
  const text = body === undefined ? "" : typeof body === "string" ? body : JSON.stringify(body);
  response.writeHead(reply.status ?? 200, { "Content-Type": "application/json" });
  response.end(text);
}

/**
 * Starts the server on the port of `__TIDORA_API_BASE__` (or on `port`, 0 for any free port).
 * Unknown routes answer 404 with an `error` text naming the request.
 */
export async function startLocalApiServer(port?: number): Promise<LocalApiTestServer> {
  const listenPort = port ?? Number(new URL(__TIDORA_API_BASE__).port || 80);
  const routes = new Map<string, TestRoute>();
  const patterns: { method: string; pattern: RegExp; route: TestRoute }[] = [];
  const requests: ReceivedRequest[] = [];
  const timers = new Set<ReturnType<typeof setTimeout>>();

  const server: Server = createServer((incoming, response) => {
    const chunks: Buffer[] = [];
    incoming.on("data", (chunk: Buffer) => chunks.push(chunk));
    incoming.on("end", () => {
      const url = incoming.url ?? "/";
      const request: ReceivedRequest = {
        method: incoming.method ?? "GET",
        url,
        path: url.split("?")[0] ?? url,
        headers: incoming.headers,
        body: Buffer.concat(chunks).toString("utf8"),
      };
      requests.push(request);
      const route =
        routes.get(`${request.method} ${request.path}`) ??
        [...patterns].reverse().find((entry) => entry.method === request.method && entry.pattern.test(request.path))
          ?.route;
      const answer = async (): Promise<TestReply> => {
        if (route === undefined)
          return { status: 404, body: { error: `No test route for ${request.method} ${request.path}` } };
        return typeof route === "function" ? route(request) : route;
      };
      answer().then(
        (reply) => {
          if (reply.delayMs === undefined) return send(response, reply);
          const timer = setTimeout(() => {
            timers.delete(timer);
            send(response, reply);
          }, reply.delayMs);
          timers.add(timer);
        },
        (error: unknown) => send(response, { status: 500, body: { error: String(error) } }),
      );
    });
  });

  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(listenPort, "127.0.0.1", () => resolve());
  });
  const address = server.address() as AddressInfo;

  return {
    requests,
    base: `http://127.0.0.1:${address.port}`,
    route(method, path, route) {
      routes.set(`${method.toUpperCase()} ${path}`, route);
    },
    routeMatching(method, pattern, route) {
      patterns.push({ method: method.toUpperCase(), pattern: new RegExp(`^(?:${pattern.source})$`), route });
    },
    reset() {
      routes.clear();
      patterns.length = 0;
      requests.length = 0;
    },
    close() {
      for (const timer of timers) clearTimeout(timer);
      timers.clear();
      server.closeAllConnections();
      return new Promise<void>((resolve) => server.close(() => resolve()));
    },
  };
}
