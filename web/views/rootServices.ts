// The background work the root view starts (version probe, account fetch, sync, daily backup),
// gathered behind one seam so the frame can be tested without a server.
import type { LibraryRepository } from "../data/libraryRepository";
import type { UserAccount } from "./accountStatus";
import { checkServerVersion } from "../data/apiVersion";
import { getCurrentUser } from "../data/apiEndpoints";
import { updateRequiredEventName } from "../data/apiClient";

export { updateRequiredEventName };

export interface RootServices {
  /** Probes the server version; a client that is too old raises "leafmark:update-required". */
  checkServerVersion(): Promise<unknown>;
  /** The signed-in account, or nothing; failures count as signed out. */
  getCurrentUser(): Promise<UserAccount | undefined>;
  runSync(repository: LibraryRepository, account: UserAccount): Promise<void>;
}


export const defaultRootServices: RootServices = {
  checkServerVersion,
  getCurrentUser,
  runSync: async () => undefined,
};
