// The account server's e-mail links in the page address ("verify" and "reset") and their removal
// once handled.

export type AccountLink = { kind: "reset"; token: string } | { kind: "verify"; token: string };

/** The link to act on: a reset wins over a verification; an empty value asks for nothing. */
export function readAccountLink(search: string = window.location.search): AccountLink | undefined {
  const parameters = new URLSearchParams(search);
  const reset = parameters.get("reset");
  if (reset) return { kind: "reset", token: reset };
  const verify = parameters.get("verify");
  if (verify) return { kind: "verify", token: verify };
  return undefined;
}

/** Drops "verify" and "reset" from the address in place: no reload, no new history entry. */
export function stripAuthParams(location: Pick<Location, "href"> = window.location, history: Pick<History, "replaceState" | "state"> = window.history): void {
  const address = new URL(location.href);
  address.searchParams.delete("verify");
  address.searchParams.delete("reset");
  const query = address.searchParams.toString();
  history.replaceState(history.state, "", `${address.pathname}${query ? `?${query}` : ""}${address.hash}`);
}
