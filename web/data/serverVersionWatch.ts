// The root view's two start-up conversations with the account server: the version watch (at start, on
// window focus and every five minutes) with its update-required event, and the start-up account fetch.
import { useEffect, useRef } from "react";
import { updateRequiredEventName, type UpdateRequiredDetail } from "./apiClient";
import { getCurrentUser, type UserAccount } from "./apiEndpoints";
import { checkServerVersion } from "./apiVersion";

export const versionCheckIntervalMs = 300_000;
export const accountWelcomeDismissedKey = "leafmark.accountWelcomeDismissed.v1";

/** The version the update dialog shows: the server's, or "newer" when it named none. */
export function requiredVersionOf(event: Event): string {
  const detail = (event as CustomEvent<UpdateRequiredDetail | null>).detail;
  const version = detail?.serverVersion;
  return typeof version === "string" && version !== "" ? version : "newer";
}

/**
 * Listens for the update-required event and probes the server version at once, on every window focus
 * and every `intervalMs`. Returns the function that stops all of it.
 */
export function startServerVersionWatch(
  target: Window,
  onUpdateRequired: (serverVersion: string) => void,
  intervalMs: number = versionCheckIntervalMs,
): () => void {
  const onEvent = (event: Event) => onUpdateRequired(requiredVersionOf(event));
  // The probe never fails: a silent `undefined` is its failure.
  const probe = () => void checkServerVersion();
  target.addEventListener(updateRequiredEventName, onEvent);
  target.addEventListener("focus", probe);
  const timer = target.setInterval(probe, intervalMs);
  probe();
  return () => {
    target.removeEventListener(updateRequiredEventName, onEvent);
    target.removeEventListener("focus", probe);
    target.clearInterval(timer);
  };
}

export function useServerVersionWatch(onUpdateRequired: (serverVersion: string) => void): void {
  const latest = useRef(onUpdateRequired);
  useEffect(() => {
    latest.current = onUpdateRequired;
  });
  useEffect(() => startServerVersionWatch(window, (version) => latest.current(version)), []);
}

export interface AccountFetchHandlers {
  /** The stored token's account. */
  onAccount: (account: UserAccount) => void;
  /** No account, and the welcome may be offered: no e-mail link in the address, not dismissed before. */
  onOfferWelcome: () => void;
  /** Always, once the fetch has settled. */
  onSettled: () => void;
}

function welcomeDismissed(): boolean {
  try {
    return localStorage.getItem(accountWelcomeDismissedKey) === "1";
  } catch {
    return false;
  }
}

export function mayOfferWelcome(search: string, dismissed: boolean): boolean {
  const query = new URLSearchParams(search);
  return !dismissed && !query.has("verify") && !query.has("reset");
}

/** Fetches the stored token's account; the returned function drops the answer (the view was torn down). */
export function startAccountFetch(handlers: AccountFetchHandlers, search: string = window.location.search): () => void {
  let current = true;
  void getCurrentUser().then((account) => {
    if (!current) return;
    if (account) handlers.onAccount(account);
    else if (mayOfferWelcome(search, welcomeDismissed())) handlers.onOfferWelcome();
    handlers.onSettled();
  });
  return () => {
    current = false;
  };
}

export function useStartupAccountFetch(handlers: AccountFetchHandlers): void {
  const latest = useRef(handlers);
  useEffect(() => {
    latest.current = handlers;
  });
  useEffect(
    () =>
      startAccountFetch({
        onAccount: (account) => latest.current.onAccount(account),
        onOfferWelcome: () => latest.current.onOfferWelcome(),
        onSettled: () => latest.current.onSettled(),
      }),
    [],
  );
}
