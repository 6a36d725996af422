import { defineConfig } from "vite";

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
    rollupOptions: {
      output: {
        inlineDynamicImports: true,
      },
    },
  },
  test: {
    include: ["tests/unit/**/*.test.ts"],
  },
});
