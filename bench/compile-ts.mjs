// Compiles one TypeScript benchmark (and the engine code it imports) into a single Node module with
// the UI's own Vite, so benchmarks run the same sources the bundle is built from.
import { execFileSync } from "node:child_process";
import { basename, join } from "node:path";

/** Returns the path of the compiled .mjs under build/bench-ts/. Throws with Vite's message on failure. */
export function compileTypeScript(root, source) {
  const outDir = join(root, "build/bench-ts");
  const script = `
    const { build } = await import(${JSON.stringify(join(root, "ui/node_modules/vite/dist/node/index.js"))});
    await build({
      configFile: false, root: ${JSON.stringify(join(root, "ui"))}, logLevel: "error",
      define: { __TIDORA_API_BASE__: JSON.stringify("http://127.0.0.1:8787") },
      ssr: { noExternal: true, target: "node" },
      build: { ssr: ${JSON.stringify(source)}, outDir: ${JSON.stringify(outDir)}, emptyOutDir: false, minify: false,
        rolldownOptions: { output: { entryFileNames: "[name].mjs", format: "es" } } },
    });`;
  try {
    execFileSync(process.execPath, ["--input-type=module", "-e", script], { cwd: join(root, "ui"), stdio: "pipe" });
  } catch (error) {
    throw new Error(String(error.stderr || error.message).trim().split("\n").slice(-3).join(" "));
  }
  return join(outDir, `${basename(source, ".ts")}.mjs`);
}
