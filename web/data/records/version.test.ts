import { readFileSync } from "node:fs";
import { expect, test } from "vitest";
import { APP_VERSION } from "./version";

const json = (path: string) => JSON.parse(readFileSync(new URL(path, import.meta.url), "utf8"));

test("the page's version is the application's, and every package file that names a version agrees", () => {
  expect(APP_VERSION).toMatch(/^\d+\.\d+\.\d+/);
  const config = json("../../../config/app.json");
  const lock = json("../../package-lock.json");
  expect([config.version, config.package.version, json("../../package.json").version, lock.version, lock.packages[""].version]).toEqual(
    Array(5).fill(APP_VERSION),
  );
});
