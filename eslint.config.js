// Lint of the benchmarks at the top of the repository (bench/): they import the page's modules, so the page's rules
// apply (its "bench/**" entry gives them Node's globals). The page's lint script runs it from here.
export { default } from "./web/eslint.config.js";
