// Prints the page's test files whose outcome can depend on the time zone, one a line, for the test command
// to run again under other zones: a test file that reaches (through its imports, followed to the end) a page
// module reading the local time, or that holds dates or clocks itself or in the test helpers it imports.
// Run from web/: node scripts/zoneDependentTests.mjs
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";

const localTime =
  /\.get(FullYear|Month|Date|Day|Hours|Minutes|TimezoneOffset)\(|\.set(FullYear|Month|Date|Hours)\(|toLocale(Date|Time)?String\(|DateTimeFormat/;
const datesOrClocks = /\d{4}-\d{2}-\d{2}|new Date\(|Date\.now|setSystemTime|useFakeTimers/;
const relativeImport = /(?:import|export)[^'"]*?from\s*["'](\.[^"']+)["']|import\(\s*["'](\.[^"']+)["']\s*\)/g;

const files = execFileSync("git", ["ls-files", "*.ts", "*.tsx"], { encoding: "utf8" }).split("\n").filter(Boolean);
const known = new Set(files);
const text = new Map(files.map((file) => [file, readFileSync(file, "utf8")]));

function resolve(from, specifier) {
  const base = path.posix.normalize(path.posix.join(path.posix.dirname(from), specifier));
  return [`${base}.ts`, `${base}.tsx`, `${base}/index.ts`, `${base}/index.tsx`, base].find((candidate) => known.has(candidate));
}

const imports = new Map(
  files.map((file) => [file, [...text.get(file).matchAll(relativeImport)].map((match) => resolve(file, match[1] ?? match[2])).filter(Boolean)]),
);

function reached(start) {
  const seen = new Set();
  const waiting = [start];
  while (waiting.length > 0) {
    const file = waiting.pop();
    if (seen.has(file)) continue;
    seen.add(file);
    waiting.push(...imports.get(file));
  }
  return seen;
}

const isTest = (file) => /\.test\.tsx?$/.test(file);
const isTestHelper = (file) => file.startsWith("test/");

for (const test of files.filter(isTest)) {
  const modules = [...reached(test)];
  const readsLocalTime = modules.some((file) => !isTest(file) && !isTestHelper(file) && localTime.test(text.get(file)));
  const holdsDates = modules.some((file) => (file === test || isTestHelper(file)) && datesOrClocks.test(text.get(file)));
  if (readsLocalTime || holdsDates) console.log(test);
}
