// Debian's Chromium driven by playwright-core (never a downloaded browser).
import { createRequire } from "node:module";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { root } from "./paths.mjs";

const require = createRequire(join(root, "ui/package.json"));

function chromiumPath() {
  if (process.env.TIDORA_CHROMIUM) return process.env.TIDORA_CHROMIUM;
  try {
    return execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
  } catch {
    throw new Error("Chromium was not found on PATH (install Debian's chromium, or set TIDORA_CHROMIUM)");
  }
}

export async function launchBrowser() {
  const { chromium } = require("playwright-core");
  // Chromium's own sandbox cannot run as root; playwright adds --no-sandbox when it is off.
  return chromium.launch({
    executablePath: chromiumPath(),
    chromiumSandbox: process.getuid?.() !== 0,
    args: ["--disable-gpu"],
  });
}
