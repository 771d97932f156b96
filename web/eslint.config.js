// Lint for the front end: type-aware basics, the rules of hooks with complete effect
// dependencies (a missing one is a stale-state bug), and no import cycles.
import js from "@eslint/js";
import { createNodeResolver, importX } from "eslint-plugin-import-x";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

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
            { group: ["../account/AccountPages", "../desktop/HelpPage"], message: LAZY_AREAS_ONLY },
            { group: ["../../workspace/*/**"], message: LAZY_AREAS_ONLY },
          ],
        },
      ],
    },
  },
);
