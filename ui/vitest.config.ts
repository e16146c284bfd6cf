import { defineConfig } from "vitest/config";

// Tests run in a time zone other than UTC so that local-date rules are really tested as local.
process.env.TZ = process.env.TIDORA_TEST_TZ ?? "America/New_York";

// Tests answer from their own HTTP server on 127.0.0.1; TIDORA_TEST_API_PORT moves it off the fixed
// port 8787 when several test runs share one machine.
const apiPort = process.env.TIDORA_TEST_API_PORT ?? "8787";

export default defineConfig({
  define: { __TIDORA_API_BASE__: JSON.stringify(`http://127.0.0.1:${apiPort}`) },
  test: {
    include: ["engine/**/*.test.ts", "engine/**/*.test.tsx", "views/**/*.test.ts", "views/**/*.test.tsx"],
    environment: "node",
    fileParallelism: false,
    testTimeout: 20000,
  },
});
