// @vitest-environment jsdom
import { expect, test } from "vitest";
import { objectAddressLifetimeMs, offerDownload } from "./download";

test("a download follows a hidden link and releases its object address only after a delay", async () => {
  const events: string[] = [];
  const scheduled: [() => void, number][] = [];
  document.body.addEventListener("click", (event) => {
    const link = event.target as HTMLAnchorElement;
    events.push(`click ${link.download} ${link.getAttribute("href")}`);
    event.preventDefault();
  });
  offerDownload(
    { name: "leafmark-library-2024-05-01.json", text: "{}", type: "application/json" },
    {
      document,
      createObjectURL: (blob) => (events.push(`create ${blob.type} ${blob.size}`), "blob:address"),
      revokeObjectURL: (address) => void events.push(`revoke ${address}`),
      schedule: (task, delay) => void scheduled.push([task, delay]),
    },
  );
  expect(events).toEqual(["create application/json 2", "click leafmark-library-2024-05-01.json blob:address"]);
  expect(document.querySelector("a")).toBeNull();
  expect(scheduled.map(([, delay]) => delay)).toEqual([objectAddressLifetimeMs]);
  scheduled[0][0]();
  expect(events.at(-1)).toBe("revoke blob:address");
});
