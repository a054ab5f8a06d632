// Which of the three start-up modals may show: the update requirement wins for the rest of the
// page's life, and an open welcome holds the install suggestion back.

export interface StartupModalState {
  requiredServerVersion?: string;
  welcomeOpen: boolean;
  signedIn: boolean;
  accountCheckFinished: boolean;
}

export function startupModals(state: StartupModalState) {
  const updateRequired = state.requiredServerVersion !== undefined;
  return {
    updateDialog: updateRequired,
    welcome: state.welcomeOpen && !state.signedIn && !updateRequired,
    installPrompt: state.accountCheckFinished && !state.welcomeOpen && !updateRequired,
  };
}
