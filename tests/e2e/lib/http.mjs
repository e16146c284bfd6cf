// Small HTTP helpers: the local API service's requests as the UI sends them, waits and port checks.
import { createConnection } from "node:net";

export const serviceOrigin = "http://127.0.0.1:8787";
export const webOrigin = "http://127.0.0.1:5173";

/** A request to the local API service with the headers its origin policy expects. */
export async function api(path, { method = "GET", body, timeoutMs = 5000 } = {}) {
  const response = await fetch(`${serviceOrigin}${path}`, {
    method,
    // The service answers /api/ only to requests that carry an allowed Origin, as the page's do.
    headers: { "Content-Type": "application/json", Host: "127.0.0.1:8787", Origin: webOrigin },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const text = await response.text();
  let json = null;
  try { json = JSON.parse(text); } catch { /* not JSON */ }
  return { status: response.status, json, text };
}

/** Calls `probe` until it returns a truthy value; throws with `what` after `timeoutMs`. */
export async function waitFor(what, probe, { timeoutMs = 15_000, intervalMs = 100 } = {}) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  while (Date.now() < deadline) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    await new Promise((resolve) => setTimeout(resolve, intervalMs));
  }
  throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}${lastError ? ` (last error: ${lastError.message})` : ""}`);
}

/** Whether something accepts connections on 127.0.0.1:port. */
export function portInUse(port) {
  return new Promise((resolve) => {
    const socket = createConnection({ host: "127.0.0.1", port });
    socket.once("connect", () => { socket.destroy(); resolve(true); });
    socket.once("error", () => resolve(false));
  });
}

/** Fails clearly when a fixed port the tests need is taken; never touches whoever holds it. */
export async function requireFreePorts(...ports) {
  for (const port of ports) {
    if (await portInUse(port)) {
      throw new Error(`127.0.0.1:${port} is already in use; the end-to-end tests need it (stop that program first)`);
    }
  }
}

/** The signed-in account's items as the service hands them to the page (a full history load). */
export async function serviceItems({ withTraces = false } = {}) {
  const answer = await api("/api/reddit/items?limit=100&pages=10&type=all", { timeoutMs: 120_000 });
  if (answer.status !== 200) throw new Error(`the service could not list the items (${answer.status}): ${answer.text.slice(0, 300)}`);
  // The person's votes, saved and hidden items come with the whole history; a cleanup of what
  // they wrote ("All content") never takes them, so by default they are left out here too.
  const traces = new Set(["vote", "saved", "hidden"]);
  return withTraces ? answer.json.items : answer.json.items.filter((item) => !traces.has(item.type));
}
