// Where the end-to-end tests find the built pieces, and where they leave their screenshots.
import { existsSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

export const root = fileURLToPath(new URL("../../..", import.meta.url));
export const stage = join(root, "build/stage");
export const uiDist = join(root, "ui/dist");
export const staged = {
  shell: join(stage, "bin/tidora"),
  service: join(stage, "bin/tidora-node"),
  serviceEntry: join(stage, "lib/tidora/resources/tidora-api/server/index.mjs"),
  sandbox: join(stage, "bin/reddit-sandbox"),
};

/** The folder for screenshots (git-ignored), made on first use. */
export function artifactsDir() {
  const dir = join(root, "tests/artifacts");
  mkdirSync(dir, { recursive: true });
  return dir;
}

/** Names the staged pieces that are not built yet, so a test can say exactly what it is waiting for. */
export function missingPieces(...names) {
  const missing = names.filter((name) => staged[name] && !existsSync(staged[name])).map((name) => staged[name].slice(root.length));
  if (names.includes("ui") && !existsSync(join(uiDist, "index.html"))) missing.push("ui/dist/index.html");
  return missing;
}
