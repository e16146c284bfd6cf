// The standalone Reddit sandbox and its test-only inspection paths.
import { staged } from "./paths.mjs";
import { startProcess } from "./processes.mjs";

/** Starts build/stage/bin/reddit-sandbox on a free port; extra flags as in its --help. */
export async function startSandbox(flags = []) {
  const proc = await startProcess(staged.sandbox, ["--port", "0", ...flags], {
    ready: /reddit-sandbox listening on (http:\/\/127\.0\.0\.1:\d+)/, name: "reddit-sandbox",
  });
  const base = proc.match[1];
  const call = async (method, path, body) => {
    const response = await fetch(`${base}${path}`, {
      method, headers: body ? { "Content-Type": "application/json" } : {}, body: body ? JSON.stringify(body) : undefined,
    });
    if (!response.ok) throw new Error(`sandbox ${method} ${path} answered ${response.status}: ${await response.text()}`);
    return response.json();
  };
  return {
    base,
    proc,
    /** Every item's current state, keyed by fullname. */
    async items() {
      const list = await call("GET", "/__sandbox/items");
      return new Map((Array.isArray(list) ? list : list.items).map((item) => [item.name, item]));
    },
    /** Other people's things (the ones the account's traces are mostly on), keyed by fullname. */
    async foreignItems() {
      const list = await call("GET", "/__sandbox/foreign-items");
      return new Map(list.map((item) => [item.name, item]));
    },
    requests: async () => { const r = await call("GET", "/__sandbox/requests"); return Array.isArray(r) ? r : r.requests; },
    reset: () => call("POST", "/__sandbox/reset", {}),
    faults: (faults) => call("POST", "/__sandbox/faults", faults),
    stop: () => proc.stop(),
  };
}
