// Lint for the front end: type-aware basics, the rules of hooks with complete effect
// dependencies (a missing one is a stale-state bug), no import cycles, and imports that run one
// way only: the root (src/app) on top, the features below it, the shared layer at the bottom.
import js from "@eslint/js";
import { dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { createNodeResolver, importX } from "eslint-plugin-import-x";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

const FEATURES = ["./src/personal", "./src/workspace", "./src/app-screens"];
const BELOW_ROOT = ["./src/shared", ...FEATURES, "./src/videoclient", "./src/styles", "./src/testSetup.ts"];

const zone = (target, from, message) => ({ target, from, message });
const IMPORT_ZONES = [
  zone(BELOW_ROOT, "./src/app", "Nothing imports the root (src/app): move what you need into src/shared."),
  zone("./src/shared", FEATURES, "The shared layer imports no feature: move the piece both need into src/shared."),
  zone("./src/personal", ["./src/workspace", "./src/app-screens"], "Features never import each other: share it through src/shared."),
  zone("./src/workspace", ["./src/personal", "./src/app-screens"], "Features never import each other: share it through src/shared."),
  zone("./src/app-screens", ["./src/personal", "./src/workspace"], "Features never import each other: share it through src/shared."),
  zone("./src/videoclient", ["./src/app", "./src/shared", ...FEATURES], "The video client is its own script and stays apart from the app."),
];

// The root reaches screens only through lazyAreas.tsx, so that each stays out of the main module.
const LAZY_AREAS_ONLY =
  "Screens a signed-in user reaches after start-up load lazily: register it in app/root/lazyAreas.tsx and import it from there.";

export default tseslint.config(
  { ignores: ["dist/", "node_modules/", "public/"] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks, "import-x": importX },
    settings: {
      "import-x/extensions": [".ts", ".tsx", ".js", ".mjs"],
      "import-x/parsers": { "@typescript-eslint/parser": [".ts", ".tsx"] },
      "import-x/resolver-next": [createNodeResolver({ extensions: [".ts", ".tsx", ".js", ".mjs"] })],
    },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      // Type-only cycles count too: they tie modules together just the same.
      "import-x/no-cycle": ["error", { ignoreExternal: true, includeTypes: true }],
      "import-x/no-restricted-paths": ["error", { basePath: dirname(fileURLToPath(import.meta.url)), zones: IMPORT_ZONES }],
      "@typescript-eslint/no-unused-vars": [
        "error",
        { argsIgnorePattern: "^_", varsIgnorePattern: "^_", caughtErrorsIgnorePattern: "^_" },
      ],
    },
  },
  {
    files: ["src/app/root/**/*.{ts,tsx}"],
    ignores: ["src/app/root/lazyAreas.tsx", "**/*.test.{ts,tsx}"],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            { group: ["../../personal/**"], message: LAZY_AREAS_ONLY },
            { group: ["../../app-screens/account/AccountPages", "../../app-screens/desktop/HelpPage"], message: LAZY_AREAS_ONLY },
            { group: ["../../workspace/*/**"], message: LAZY_AREAS_ONLY },
          ],
        },
      ],
    },
  },
);
