// The root view's account session: the signed-in account, whether the start-up fetch has settled,
// the optional-account welcome and the mode the account form opens with.
import { useCallback, useState } from "react";
import { readStored, writeStored } from "../../data/store/browserStorage";
import type { UserAccount } from "../account/accountStatus";
import { welcomeDismissedKey } from "../account/accountWelcome";
import { hasAccountLinkParameter } from "./pageAddress";
import type { RootServices } from "./rootServices";

export type AccountFormMode = "login" | "register";

/** How long the account check's answer waits at most for the library's first screen. */
export const accountCheckHoldMs = 1500;

/** Settles when `drawn` does, or after `ms` at the latest. */
function atMostAfter(drawn: Promise<void>, ms: number): Promise<void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const waited = new Promise<void>((resolve) => (timer = setTimeout(resolve, ms)));
  return Promise.race([drawn, waited]).finally(() => clearTimeout(timer));
}

/**
 * `showAccountView` switches the main area to the account view. `firstScreenDrawn` settles once the
 * library's first screen is drawn: the account check's answer waits for it, since drawing the frame
 * again for the answer (and for the install suggestion it mounts) held the first books up.
 */
export function useAccountSession(showAccountView: () => void, firstScreenDrawn: () => Promise<void>) {
  const [account, setAccount] = useState<UserAccount | undefined>();
  const [accountCheckFinished, setAccountCheckFinished] = useState(false);
  const [welcomeOpen, setWelcomeOpen] = useState(false);
  const [accountFormMode, setAccountFormMode] = useState<AccountFormMode>("login");

  /** The start-up fetch: offers the welcome once when nobody is signed in; returns the cancel of a torn-down root. */
  const fetchAccount = useCallback(
    (services: RootServices) => {
      let torn = false;
      const answer = services.getCurrentUser().catch(() => undefined);
      Promise.all([answer, atMostAfter(firstScreenDrawn(), accountCheckHoldMs)]).then(([user]) => {
        if (torn) return;
        if (user) setAccount(user);
        else if (!hasAccountLinkParameter() && readStored(welcomeDismissedKey) !== "1") setWelcomeOpen(true);
        setAccountCheckFinished(true);
      });
      return () => {
        torn = true;
      };
    },
    [firstScreenDrawn],
  );

  const dismissAccountWelcome = useCallback(() => {
    // Storage may be unavailable (private mode); the welcome still closes for this page.
    writeStored(welcomeDismissedKey, "1");
    setWelcomeOpen(false);
  }, []);

  const openAccountForm = useCallback(
    (mode: AccountFormMode) => {
      setAccountFormMode(mode);
      dismissAccountWelcome();
      showAccountView();
    },
    [dismissAccountWelcome, showAccountView],
  );

  return { account, setAccount, accountCheckFinished, welcomeOpen, accountFormMode, setAccountFormMode, fetchAccount, dismissAccountWelcome, openAccountForm };
}

export type AccountSession = ReturnType<typeof useAccountSession>;
