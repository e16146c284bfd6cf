import { defineConfig } from "vitest/config";

// Tests run in a time zone other than UTC so that local-date rules are really tested as local.
process.env.TZ = process.env.TIDORA_TEST_TZ ?? "America/New_York";

export default defineConfig({
  test: {
    include: ["engine/**/*.test.ts", "engine/**/*.test.tsx", "views/**/*.test.ts", "views/**/*.test.tsx"],
    environment: "node",
    fileParallelism: false,
    testTimeout: 20000,
  },
});
