import { defineConfig } from "vite";

// The video client is its own script at a fixed path, loaded by the call screens on demand.
export default defineConfig({
  publicDir: false,
  build: {
    outDir: "dist/call/vendor",
    emptyOutDir: false,
    target: "es2022",
    minify: true,
    lib: {
      entry: "src/videoclient/index.ts",
      formats: ["iife"],
      name: "TaveloVideoClientBundle",
      fileName: () => "videoclient-full.js",
    },
  },
});
