// axe-core over a page in both colour schemes, and the screenshots that go with each screen state.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { artifactsDir, root } from "./paths.mjs";

const require = createRequire(join(root, "ui/package.json"));
const axeSource = readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

export const themes = ["light", "dark"];
export const sizes = [{ width: 960, height: 700 }, { width: 1280, height: 800 }];

/** The violations axe finds on the page as it stands, each with its rule, impact and first targets. */
export async function axeViolations(page) {
  if (!(await page.evaluate(() => typeof window.axe === "object"))) await page.evaluate(axeSource);
  const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ["violations"] }));
  return result.violations.map((violation) => ({
    rule: violation.id,
    impact: violation.impact,
    help: violation.help,
    targets: violation.nodes.slice(0, 4).map((node) => `${node.target.join(" ")}: ${node.failureSummary?.split("\n").slice(1, 2).join(" ").trim()}`),
  }));
}

/**
 * Checks one screen state in each theme and at each window size: records axe's violations under
 * `name`, and screenshots it (tests/artifacts/a11y-NAME-THEME-WxH.png). The viewport is put back after.
 */
export async function checkState(page, name, found) {
  const original = page.viewportSize();
  for (const theme of themes) {
    await page.emulateMedia({ colorScheme: theme });
    // Away from any control, and past the colour transitions the theme change starts.
    await page.mouse.move(0, 0);
    await page.waitForTimeout(400);
    for (const size of sizes) {
      await page.setViewportSize(size);
      // What scrolls, and so what must be reachable by keyboard, depends on the window's size.
      for (const violation of await axeViolations(page)) {
        found.push({ state: `${name} ${size.width}x${size.height}`, theme, ...violation });
      }
      await page.screenshot({ path: join(artifactsDir(), `a11y-${name}-${theme}-${size.width}x${size.height}.png`) });
    }
    await page.setViewportSize(original);
  }
  await page.emulateMedia({ colorScheme: "light" });
}

/** The violations that block: serious and critical ones, and the structure rules the page keeps. */
export const keptStructureRules = new Set(["heading-order", "landmark-unique", "page-has-heading-one", "region",
  "landmark-one-main", "scrollable-region-focusable"]);
export function blocking(found) {
  return found.filter((entry) => entry.impact === "serious" || entry.impact === "critical" || keptStructureRules.has(entry.rule));
}

export function describeViolations(found) {
  return found.map((entry) => `${entry.state} (${entry.theme}): ${entry.rule} [${entry.impact}] ${entry.help}\n    ${entry.targets.join("\n    ")}`).join("\n");
}

/** The accessible name and text of the focused element, for the keyboard journeys. */
export function focused(page) {
  return page.evaluate(() => {
    const element = document.activeElement;
    if (!element || element === document.body) return "(nothing)";
    return (element.getAttribute("aria-label") ?? element.textContent ?? "").trim();
  });
}
