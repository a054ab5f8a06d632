import { withoutCoverCache } from "./withoutCoverCache";
import { makeBook } from "../../test/fixtures";
import { deepFreeze } from "../../test/deepFreeze";

test("drops only the device-only copy and leaves the book untouched", () => {
  const book = deepFreeze(makeBook({ coverUrl: "data:image/jpeg;base64,AAAA", cachedCoverDataUrl: "data:image/jpeg;base64,BBBB", futureKey: 1 }));
  const sent = withoutCoverCache(book);
  expect(sent).not.toHaveProperty("cachedCoverDataUrl");
  expect(sent).toEqual({ ...makeBook({ coverUrl: "data:image/jpeg;base64,AAAA" }), futureKey: 1 });
  expect(book.cachedCoverDataUrl).toBe("data:image/jpeg;base64,BBBB");
});

test("a book without a cached copy comes back equal", () => {
  expect(withoutCoverCache(makeBook())).toEqual(makeBook());
});
