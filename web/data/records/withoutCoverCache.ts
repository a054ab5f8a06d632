// The one place that strips a book's device-only cover copy before the book leaves this device.

/** A copy of the record without `cachedCoverDataUrl`; every other key, known or not, stays. */
export function withoutCoverCache<T extends { cachedCoverDataUrl?: unknown }>(book: T): Omit<T, "cachedCoverDataUrl"> {
  const { cachedCoverDataUrl: _deviceOnly, ...rest } = book;
  return rest;
}
