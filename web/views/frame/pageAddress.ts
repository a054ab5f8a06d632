// The page address parameters the frame reads ("verify", "reset") and the cache-busting reload.

export function hasAccountLinkParameter(search: string = window.location.search): boolean {
  const params = new URLSearchParams(search);
  return params.has("verify") || params.has("reset");
}

/** Reloads past any cached copy by adding "leafmark-refresh", without a new history entry. */
export function forceReload(location: Pick<Location, "href" | "replace"> = window.location, now: number = Date.now()): void {
  const address = new URL(location.href);
  address.searchParams.set("leafmark-refresh", String(now));
  location.replace(address.toString());
}
