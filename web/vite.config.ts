/// <reference types="vitest/config" />
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";

export default defineConfig({
  plugins: [react()],
  // The page is served from the app scheme's root; the development server uses port 1420.
  base: "/",
  resolve: {
    alias: [{ find: "node:dns", replacement: fileURLToPath(new URL("src/shared/realtime/nodeDnsStub.ts", import.meta.url)) }],
  },
  server: { port: 1420, strictPort: true },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // Everything goes into the asset table; no inlined data URLs that the policy would have to admit.
    assetsInlineLimit: 0,
    target: "es2022",
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/testSetup.ts"],
    testTimeout: 60000,
  },
});
