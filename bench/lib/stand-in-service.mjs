// A stand-in for the local API service in the shell benchmarks: answers the page as the service does
// with a history of TIDORA_BENCH_ITEMS items (bodies of real length with TIDORA_BENCH_REAL=1) on
// TIDORA_API_PORT, allows the shell's origin, and serves the built page (ui/dist) over HTTP too, with
// /bare.html the page without its script, for a bare window to measure against. Runs as the service's
// entry script under the shell, or on its own.
import { createServer } from "node:http";
import { existsSync, readFileSync } from "node:fs";
import { extname, join, normalize } from "node:path";
import { apiAnswer, dist, historyAnswer, makeItems } from "./page-fixture.mjs";

const port = Number(process.env.TIDORA_API_PORT ?? 8787);
const items = makeItems(Number(process.env.TIDORA_BENCH_ITEMS ?? 0), { realLength: process.env.TIDORA_BENCH_REAL === "1" });
const contentTypes = { ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".css": "text/css; charset=utf-8", ".svg": "image/svg+xml" };

function pageFile(path) {
  if (path === "/bare.html") {
    const html = readFileSync(join(dist, "index.html"), "utf8").replace(/<script\b[^>]*><\/script>/g, "");
    return { type: contentTypes[".html"], body: html };
  }
  const file = normalize(join(dist, path === "/" ? "index.html" : path));
  if (!file.startsWith(dist) || !existsSync(file)) return undefined;
  return { type: contentTypes[extname(file)] ?? "application/octet-stream", body: readFileSync(file) };
}

createServer((request, response) => {
  const url = new URL(request.url ?? "/", `http://127.0.0.1:${port}`);
  const origin = request.headers.origin;
  const cors = origin
    ? { "Access-Control-Allow-Origin": origin, "Access-Control-Allow-Headers": "content-type", "Access-Control-Allow-Methods": "GET, POST, PUT, DELETE, OPTIONS", Vary: "Origin" }
    : {};
  if (request.method === "OPTIONS") {
    response.writeHead(204, cors).end();
    return;
  }
  // The body is read whole before answering, as the service does.
  request.resume();
  request.on("end", () => {
    if (url.pathname.startsWith("/api/")) {
      const history = url.pathname === "/api/reddit/items" || url.pathname.startsWith("/api/reddit/history-loads/");
      const answer = history ? historyAnswer(url, items) : apiAnswer(url.pathname);
      response.writeHead(200, { ...cors, "Content-Type": "application/json" }).end(JSON.stringify(answer));
      return;
    }
    const file = pageFile(url.pathname);
    if (!file) response.writeHead(404, cors).end("not found");
    else response.writeHead(200, { ...cors, "Content-Type": file.type }).end(file.body);
  });
}).listen(port, "127.0.0.1");
