// Lint for the page: the TypeScript and React hooks rules, over every source, test and script.
import js from "@eslint/js";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";

export default tseslint.config(
  { ignores: ["dist/**", "node_modules/**"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks },
    languageOptions: { globals: { ...globals.browser } },
    rules: {
      ...reactHooks.configs.recommended.rules,
      "react-hooks/exhaustive-deps": "error",
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
    },
  },
  {
    files: ["**/*.{mjs,js}", "vite.config.ts", "vitest.config.ts", "bench/**", "e2e/**", "scripts/**", "test/**"],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  {
    // The layers below the views never import them.
    files: ["data/**", "transfer/**", "catalog/**", "stats/**", "public/**"],
    rules: { "no-restricted-imports": ["error", { patterns: [{ group: ["**/views/**"], message: "Nothing below the views imports them." }] }] },
  },
  {
    // The service worker's template: the build replaces its placeholders with the release's values.
    files: ["public/sw.template.js"],
    languageOptions: { globals: { ...globals.serviceworker, __LEAFMARK_BUILD_FILES__: "readonly" } },
  },
  {
    // The suite helpers named use… (the stand-in server, the host harness) register test hooks, not React hooks.
    files: ["**/*.test.{ts,tsx}", "test/**", "bench/**"],
    rules: { "react-hooks/rules-of-hooks": "off" },
  },
);
