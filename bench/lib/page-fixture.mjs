// What the page benchmarks in Chromium share: a deterministic history, the local API's answers for a
// page with that history loaded, serving the built page and those answers by request interception at
// the service's address (so nothing listens on a port), Chromium itself, and a CPU profile summary.

import { existsSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { extname, join, normalize } from "node:path";
import { requireFromUi, uiDir } from "./bundle-ui-module.mjs";

export const chromiumPath = process.env.TIDORA_CHROMIUM ?? "/usr/bin/chromium";
export const dist = process.env.TIDORA_BENCH_DIST ?? join(uiDir, "dist");
export const apiBase = "http://127.0.0.1:8787";
export const account = "tidora_sample";

const words = ["phone", "privacy", "old", "number", "address", "work", "game", "photo", "link", "please", "thanks", "city",
  "garden", "bicycle", "recipe", "weather", "music", "travel", "coffee", "winter"];

/**
 * A deterministic history of posts and comments over three years. Bodies are a sentence or three,
 * or with `realLength` as long as people write: a median near 190 characters and a long tail up to
 * Reddit's 10,000 (about one comment in twenty is over 1,000).
 */
export function makeItems(count, { realLength = false } = {}) {
  // A 32-bit generator in integer arithmetic: the same step in doubles loses its low bits and
  // falls into a cycle of a few hundred items.
  let seed = 7;
  const random = () => {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    return seed / 4294967296;
  };
  const gaussian = () => Math.sqrt(-2 * Math.log(1 - random())) * Math.cos(2 * Math.PI * random());
  const bodyWords = () => {
    if (!realLength) return 10 + Math.floor(random() * 40);
    const chars = Math.min(10_000, Math.max(4, Math.round(Math.exp(Math.log(190) + 1.15 * gaussian()))));
    return Math.max(1, Math.round(chars / 6.2));
  };
  const end = Date.UTC(2026, 11, 1);
  const span = 3 * 365 * 24 * 3600 * 1000;
  const items = [];
  for (let index = 0; index < count; index += 1) {
    const post = random() < 0.27;
    const id = `${post ? "t3" : "t1"}_${index.toString(36)}`;
    const body = Array.from({ length: bodyWords() }, () => words[Math.floor(random() * words.length)]).join(" ").slice(0, 10_000);
    const sub = words[Math.floor(random() * words.length)];
    items.push({
      id, remoteId: id, service: "reddit", accountId: `reddit-live:${account}`,
      type: post ? "post" : "comment", body, location: `r/${sub}`,
      createdAt: new Date(end - Math.floor(random() * span)).toISOString(),
      ...(post ? { title: `About my ${words[index % words.length]}` } : {}),
      score: Math.floor(random() * 100),
      raw: { permalink: `/r/${sub}/comments/${index.toString(36)}/`, is_self: true },
    });
  }
  return items;
}

export const serviceAccount = {
  id: `reddit-live:${account}`, service: "reddit", username: account, displayName: `u/${account}`,
  status: "connected", archivedCount: 0, deletedCount: 0,
};

// The service's history load read in parts: the load's own answer carries the counts, and each
// part up to 2,000 items from a position on.
const partSize = 2000;
export function historyAnswer(url, items) {
  if (url.pathname === "/api/reddit/items") {
    return { account: serviceAccount, accountId: serviceAccount.id, username: account, count: items.length, capReached: false };
  }
  const from = Number(url.searchParams.get("from") ?? 0);
  const next = Math.min(items.length, from + partSize);
  return { items: items.slice(from, next), next, loaded: items.length, pages: Math.ceil(next / 100), done: next >= items.length };
}

// The run ledger as far as a page's run asks it: one run, registered, checked and finished at once.
const benchRun = {
  runId: 1, state: "working", total: 0, done: 0, remaining: 0, savesCopies: false, retryOf: null,
  startedAt: "2026-01-01T00:00:00.000Z", updatedAt: "2026-01-01T00:00:00.000Z", finishedAt: null, activeMs: 0,
  counts: { waiting: 0, copied: 0, replaced: 0, deleted: 0, skipped: 0, failed: 0, checked: 0 },
  jobId: "bench", accountId: "reddit-live:bench", action: "delete", job: {},
};

export function apiAnswer(path) {
  if (path === "/api/ledger/drafts") return { draftId: 1, received: 0 };
  if (path === "/api/ledger/drafts/1/register") return { run: benchRun, driver: "bench" };
  if (path === "/api/ledger/unfinished") return { run: null };
  if (path.startsWith("/api/ledger/runs/1/")) return { run: benchRun, archiveRecords: [], logs: [] };
  switch (path) {
    case "/api/reddit/config": return { configured: true, loginReady: true, sandbox: true, tokenStorage: "memory" };
    case "/api/reddit/status": return { connected: true, configured: true, username: account, account: serviceAccount };
    case "/api/local-browser/status": return { available: false };
    case "/api/archive": return { records: [] };
    case "/api/job-logs": return { logs: [] };
    default: return {};
  }
}

const contentTypes = { ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".css": "text/css; charset=utf-8" };

/** Serves the built page and the local API's answers for `items` to `page`. */
export async function servePage(page, items) {
  await page.route(`${apiBase}/**`, async (route) => {
    const url = new URL(route.request().url());
    if (url.pathname.startsWith("/api/")) {
      const history = url.pathname === "/api/reddit/items" || url.pathname.startsWith("/api/reddit/history-loads/");
      const answer = history ? historyAnswer(url, items) : apiAnswer(url.pathname);
      await route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(answer) });
      return;
    }
    const file = normalize(join(dist, url.pathname === "/" ? "index.html" : url.pathname));
    if (!file.startsWith(dist) || !existsSync(file)) {
      await route.fulfill({ status: 404, body: "not found" });
      return;
    }
    await route.fulfill({ status: 200, contentType: contentTypes[extname(file)] ?? "application/octet-stream", body: await readFile(file) });
  });
}

/** Headless Chromium with the frame-rate limit off, so a figure is the page's own work up to a paint. */
export async function launchChromium() {
  if (!existsSync(join(dist, "index.html"))) throw new Error("ui/dist is missing: run scripts/build first");
  if (!existsSync(chromiumPath)) throw new Error(`Chromium not found at ${chromiumPath}`);
  const { chromium } = requireFromUi("playwright-core");
  return chromium.launch({
    executablePath: chromiumPath,
    chromiumSandbox: false,
    args: ["--disable-gpu", "--disable-dev-shm-usage", "--disable-frame-rate-limit", "--disable-gpu-vsync"],
  });
}

// The functions with the most self time in a CPU profile, as "12.3 ms name file:line" lines.
export function topFunctions(profile, count = 15) {
  const self = new Map();
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const deltas = profile.timeDeltas;
  profile.samples.forEach((id, index) => {
    const frame = byId.get(id).callFrame;
    const key = `${frame.functionName || "(anonymous)"} ${frame.url.split("/").pop()}:${frame.lineNumber + 1}`;
    self.set(key, (self.get(key) ?? 0) + (deltas[index] ?? 0) / 1000);
  });
  return [...self].sort((a, b) => b[1] - a[1]).slice(0, count).map(([key, ms]) => `${ms.toFixed(1).padStart(8)} ms  ${key}`);
}

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
