import { defineConfig } from "vite";
import { singleBundle } from "./build/single-bundle.ts";

// The shell embeds exactly three files, so everything is built into one JS chunk and one stylesheet,
// with images and fonts inlined.
export default defineConfig({
  publicDir: false,
  // The local API service's fixed address; only the tests point the engine elsewhere.
  define: { __TIDORA_API_BASE__: JSON.stringify("http://127.0.0.1:8787") },
  plugins: [singleBundle()],
  // Classic JSX (h(type, props, ...children)) writes each element shorter than the automatic runtime's
  // jsx(type, { ...props, children: [...] }): about 3.5 KB less in the bundle, the same elements.
  // Type checking and the unit tests keep the automatic runtime of tsconfig.json; both make the same
  // Preact vnodes.
  oxc: {
    jsx: { runtime: "classic", pragma: "h", pragmaFrag: "Fragment" },
    jsxInject: `import { h, Fragment } from "preact"`,
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: Number.MAX_SAFE_INTEGER,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    rolldownOptions: {
      output: {
        codeSplitting: false,
        entryFileNames: "assets/index-[hash].js",
        assetFileNames: "assets/index-[hash][extname]",
      },
    },
  },
  // The dev server also serves the formats the page shares with the service (../formats/).
  server: { host: "127.0.0.1", port: 5173, strictPort: true, fs: { allow: [".", "../formats"] } },
  preview: { host: "127.0.0.1", port: 5173, strictPort: true },
});
