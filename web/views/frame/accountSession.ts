// The root view's account session: the signed-in account, whether the start-up fetch has settled,
// the optional-account welcome and the mode the account form opens with.
import { useCallback, useState } from "react";
import type { UserAccount } from "../account/accountStatus";
import { welcomeDismissedKey } from "../account/accountWelcome";
import { hasAccountLinkParameter } from "./pageAddress";
import type { RootServices } from "./rootServices";

export type AccountFormMode = "login" | "register";

function readStorage(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** `showAccountView` switches the main area to the account view. */
export function useAccountSession(showAccountView: () => void) {
  const [account, setAccount] = useState<UserAccount | undefined>();
  const [accountCheckFinished, setAccountCheckFinished] = useState(false);
  const [welcomeOpen, setWelcomeOpen] = useState(false);
  const [accountFormMode, setAccountFormMode] = useState<AccountFormMode>("login");

  /** The start-up fetch: offers the welcome once when nobody is signed in; returns the cancel of a torn-down root. */
  const fetchAccount = useCallback((services: RootServices) => {
    let torn = false;
    services
      .getCurrentUser()
      .catch(() => undefined)
      .then((user) => {
        if (torn) return;
        if (user) setAccount(user);
        else if (!hasAccountLinkParameter() && readStorage(welcomeDismissedKey) !== "1") setWelcomeOpen(true);
        setAccountCheckFinished(true);
      });
    return () => {
      torn = true;
    };
  }, []);

  const dismissAccountWelcome = useCallback(() => {
    try {
      window.localStorage.setItem(welcomeDismissedKey, "1");
    } catch {
      // Storage may be unavailable (private mode); the welcome still closes for this page.
    }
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
