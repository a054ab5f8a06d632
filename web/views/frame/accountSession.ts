// The root view's account session: the signed-in account, whether the start-up fetch has settled,
// the optional-account welcome and the mode the account form opens with.
import { useCallback, useState } from "react";
import { readStored, writeStored } from "../../data/store/browserStorage";
import type { UserAccount } from "../account/accountStatus";
import { welcomeDismissedKey } from "../account/accountWelcome";
import { hasAccountLinkParameter } from "./pageAddress";
import type { RootServices } from "./rootServices";

export type AccountFormMode = "login" | "register";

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
        else if (!hasAccountLinkParameter() && readStored(welcomeDismissedKey) !== "1") setWelcomeOpen(true);
        setAccountCheckFinished(true);
      });
    return () => {
      torn = true;
    };
  }, []);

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
