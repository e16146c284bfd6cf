// A stand-in for the local API service in the shell benchmarks: answers the page as the service does
// with a history of TIDORA_BENCH_ITEMS items (bodies of real length with TIDORA_BENCH_REAL=1) on
// TIDORA_API_PORT, and allows the page's origin. Runs as the service's entry script under the shell,
// or on its own beside a bare window.
import { createServer } from "node:http";
import { apiAnswer, historyAnswer, makeItems } from "./page-fixture.mjs";

const port = Number(process.env.TIDORA_API_PORT ?? 8787);
const items = makeItems(Number(process.env.TIDORA_BENCH_ITEMS ?? 0), { realLength: process.env.TIDORA_BENCH_REAL === "1" });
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
    response.writeHead(404, cors).end("not found");
  });
}).listen(port, "127.0.0.1");
