import { defineConfig } from "vitest/config";

// The launcher embeds dist/ into its executable, so the output stays small
// and predictable: one script, one style sheet, the logo.
export default defineConfig({
  base: "./",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    rolldownOptions: {
      output: {
        codeSplitting: false,
      },
    },
  },
  test: {
    include: ["tests/**/*.test.ts"],
    // one browser at a time is plenty on a two-core machine
    fileParallelism: false,
    testTimeout: 120000,
    hookTimeout: 60000,
  },
});
