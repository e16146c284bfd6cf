// A Vite plugin that holds the UI build to the shape the desktop shell embeds: one entry document,
// one JS module and one stylesheet under assets/, and nothing else. Anything more fails the build
// with a message naming the stray files, because the shell would silently never serve them.
import type { Plugin } from "vite";

export function singleBundle(): Plugin {
  return {
    name: "tidora-single-bundle",
    apply: "build",
    enforce: "post",
    generateBundle(_options, bundle) {
      const names = Object.keys(bundle).sort();
      const js = names.filter((name) => /^assets\/[^/]+\.js$/.test(name));
      const css = names.filter((name) => /^assets\/[^/]+\.css$/.test(name));
      const stray = names.filter((name) => name !== "index.html" && !js.includes(name) && !css.includes(name));
      const problems: string[] = [];
      if (!names.includes("index.html")) problems.push("no index.html");
      if (js.length !== 1)
        problems.push(`${js.length} JS files under assets/ (${js.join(", ") || "none"}), expected 1`);
      if (css.length !== 1)
        problems.push(`${css.length} CSS files under assets/ (${css.join(", ") || "none"}), expected 1`);
      if (stray.length > 0) problems.push(`unexpected files: ${stray.join(", ")}`);
      if (problems.length > 0) {
        this.error(`The UI bundle must be exactly index.html, one JS and one CSS file: ${problems.join("; ")}.`);
      }
    },
  };
}
