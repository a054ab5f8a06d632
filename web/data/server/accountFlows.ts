// The root's account flows (sign-out, deleting the cloud copy, deleting the account) and what each
// leaves of the local library and the sync cursor in each store kind.
import { deleteCloudLibrary, postDeleteAccount, postLogout, type UserAccount } from "./apiEndpoints";
import { runDestructiveFlow } from "../store/destructiveFlow";
import type { LibraryRepository, StorageKind } from "../store/libraryRepository";
import { resetSyncCursor } from "./syncPass";

export const signOutFailedMessage = "Could not sign out.";
export const deleteCloudFailedMessage = "Could not delete cloud data.";
export const deleteAccountFailedMessage = "Could not delete the account.";

export const failedFinalSyncQuestion = "Leafmark could not complete a final cloud sync. Signing out will clear this browser's local cache. Sign out anyway?";
export const unverifiedSignOutQuestion =
  "This account is not verified, so these browser books may not be backed up to the cloud. Signing out clears the browser cache. Sign out anyway?";
export const deleteAccountQuestion =
  "Permanently delete this Leafmark account and its cloud library? This cannot be undone on the server. Create a backup first if you want a recovery copy.";

export function deleteCloudDataQuestion(storageKind: StorageKind | undefined): string {
  const consequence =
    storageKind === "sqlite" ? "Your desktop SQLite library will remain on this computer." : "The browser cache will be cleared when you sign out.";
  return `Delete the cloud copy of this Leafmark library and sign out? ${consequence}`;
}

export interface AccountFlowContext {
  account?: UserAccount;
  repository?: LibraryRepository;
  /** The sync driver; resolves when its passes are done. */
  runSync(): Promise<void>;
  confirm(question: string): boolean;
  /** Sets the signed-in account, the sync error and the last sync time to none. */
  forgetAccount(): void;
  /** Reloads the library state from the repository. */
  refreshLibrary(): Promise<void>;
}

const inBrowserStore = (repository: LibraryRepository | undefined) => repository?.kind === "indexeddb";

/** The browser store keeps nothing of a signed-out account; the SQLite library stays on the computer. */
async function leaveDevice(context: AccountFlowContext, repository: LibraryRepository, accountId: string, resetCursorAlways: boolean) {
  context.forgetAccount();
  const browser = inBrowserStore(repository);
  if (browser) await repository.clearLibraryData();
  if (browser || resetCursorAlways) await resetSyncCursor(repository, accountId);
  if (browser) await context.refreshLibrary();
}

/** True when the browser library may be emptied: after a final pass, or when the reader accepts the risk. */
async function mayClearBrowserLibrary(context: AccountFlowContext, account: UserAccount, repository: LibraryRepository) {
  if (account.emailVerified) {
    try {
      await context.runSync();
      return true;
    } catch {
      return context.confirm(failedFinalSyncQuestion);
    }
  }
  const books = await repository.listBooks();
  return books.length === 0 || context.confirm(unverifiedSignOutQuestion);
}

/** Resolves true when signed out; false when the reader kept the account. A failed sign-out request is passed on. */
export async function handleLogout(context: AccountFlowContext): Promise<boolean> {
  const { account, repository } = context;
  if (!account) return false;
  if (!repository || !inBrowserStore(repository)) {
    await postLogout();
    context.forgetAccount();
    return true;
  }
  if (!(await mayClearBrowserLibrary(context, account, repository))) return false;
  return runDestructiveFlow("sign-out", async () => {
    await postLogout();
    await leaveDevice(context, repository, account.id, false);
    return true;
  });
}

/** Deletes the cloud library, signs out and resets the account's cursor; asking first is the caller's. */
export async function handleDeleteCloudData(context: AccountFlowContext): Promise<void> {
  const { account, repository } = context;
  if (!account || !repository) return;
  await runDestructiveFlow("delete cloud copy", async () => {
    await deleteCloudLibrary();
    await postLogout();
    await leaveDevice(context, repository, account.id, true);
  });
}

/** Deletes the account with its password; the local library is left as after deleting the cloud copy. */
export async function handleDeleteAccount(context: AccountFlowContext, password: string): Promise<void> {
  const { account, repository } = context;
  if (!account || !repository) return;
  await runDestructiveFlow("delete account", async () => {
    const answer = await postDeleteAccount(password);
    // Without the server's confirmation nothing is known to be deleted, so nothing is cleared here.
    if (answer.ok !== true) throw new Error(deleteAccountFailedMessage);
    await leaveDevice(context, repository, account.id, true);
  });
}
