// The UI bundle's sizes as figures: the built (minified) JS module and stylesheet in ui/dist/assets.
import { existsSync, readdirSync, statSync } from "node:fs";
import { join } from "node:path";

export function bundleFigures(dist) {
  const assets = join(dist, "assets");
  if (!existsSync(assets)) return [];
  const total = (extension) => readdirSync(assets)
    .filter((name) => name.endsWith(extension))
    .reduce((sum, name) => sum + statSync(join(assets, name)).size, 0);
  return [
    { name: "ui_bundle_js", value: total(".js"), unit: "B" },
    { name: "ui_bundle_css", value: total(".css"), unit: "B" },
  ];
}
