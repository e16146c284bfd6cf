// Bundles a TypeScript module of the UI with Vite (the UI's own build tool) into a temporary folder,
// so a benchmark can run the code under plain Node, or in a browser, exactly as written. The address
// constant is the build's own. Callers remove the folder with `cleanup()` when they are done.

import { mkdtemp, rm } from "node:fs/promises";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
export const uiDir = resolve(here, "../../ui");
/** `require` as seen from ui/, where the UI's packages (vite, playwright-core) are installed. */
export const requireFromUi = createRequire(join(uiDir, "package.json"));

/**
 * Bundles `entry` as a library in the given formats ("es", "iife"); `name` is the global an iife
 * bundle defines. Returns the folder, the path of each format's file, and `cleanup()`.
 */
export async function bundleUiModule({ entry, name, formats = ["es"], prefix = "tidora-bench-" }) {
  const { build } = await import(pathToFileURL(requireFromUi.resolve("vite")).href);
  const outDir = await mkdtemp(join(tmpdir(), prefix));
  const cleanup = () => rm(outDir, { recursive: true, force: true });
  try {
    await build({
      configFile: false,
      root: uiDir,
      logLevel: "silent",
      define: { __TIDORA_API_BASE__: JSON.stringify("http://127.0.0.1:8787") },
      build: {
        outDir,
        emptyOutDir: true,
        minify: false,
        lib: { entry, name, formats, fileName: (format) => `bundle.${format}.js` },
      },
    });
  } catch (error) {
    await cleanup();
    throw error;
  }
  const files = Object.fromEntries(formats.map((format) => [format, join(outDir, `bundle.${format}.js`)]));
  return { outDir, files, cleanup };
}

/** Imports the es bundle of `bundleUiModule`. */
export function importBundle(file) {
  return import(pathToFileURL(file).href);
}
