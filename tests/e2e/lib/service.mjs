// The real local API service on 127.0.0.1:8787, pointed at a sandbox, with an "open the browser"
// program that only records the addresses it is given, so a test can follow them in a page.
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { api, waitFor } from "./http.mjs";
import { staged } from "./paths.mjs";
import { startProcess } from "./processes.mjs";

export async function startService({ sandboxBase, tempDir, env = {} }) {
  const dataHome = join(tempDir, "data");
  const workDir = join(dataHome, "io.tidora.desktop");
  mkdirSync(workDir, { recursive: true });
  const openedFile = join(tempDir, "opened-urls.txt");
  const opener = join(tempDir, "record-opened-url");
  writeFileSync(opener, `#!/bin/sh\n# Stands in for the person's browser: remembers the address it was asked to open.\nprintf '%s\\n' "$1" >> '${openedFile}'\n`);
  chmodSync(opener, 0o755);
  const proc = await startProcess(staged.service, [staged.serviceEntry], {
    cwd: workDir,
    name: "tidora-node",
    env: {
      TIDORA_API_PORT: "8787",
      TIDORA_WEB_ORIGIN: "http://127.0.0.1:5173",
      TIDORA_REDDIT_AUTH_BASE: sandboxBase,
      TIDORA_REDDIT_API_BASE: sandboxBase,
      TIDORA_REDDIT_CLIENT_ID: "tidora-sandbox",
      TIDORA_SECRET_STORE: "memory",
      TIDORA_OPEN_BROWSER: opener,
      XDG_DATA_HOME: dataHome,
      ...env,
    },
  });
  await waitFor("the service to answer /api/reddit/status", async () => {
    if (proc.hasExited()) throw new Error("the service exited");
    return (await api("/api/reddit/status", { timeoutMs: 1000 })).status > 0;
  }, { timeoutMs: 15_000 }).catch((error) => {
    throw new Error(`${error.message}\nservice output:\n${proc.output().slice(-3000)}`);
  });
  return {
    proc,
    workDir,
    /** Addresses the service asked "the browser" to open, oldest first. */
    openedUrls: () => (existsSync(openedFile) ? readFileSync(openedFile, "utf8").split("\n").filter(Boolean) : []),
    stop: () => proc.stop(),
  };
}
