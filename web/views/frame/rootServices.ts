// The account-server calls the root view starts by itself (version probe, account fetch), behind
// one seam so the frame can be tested without a server.
import type { UserAccount } from "../account/accountStatus";
import { checkServerVersion } from "../../data/server/apiVersion";
import { getCurrentUser } from "../../data/server/apiEndpoints";
import { updateRequiredEventName } from "../../data/server/apiClient";

export { updateRequiredEventName };

export interface RootServices {
  /** Probes the server version; a client that is too old raises "leafmark:update-required". */
  checkServerVersion(): Promise<unknown>;
  /** The signed-in account, or nothing; failures count as signed out. */
  getCurrentUser(): Promise<UserAccount | undefined>;
}

export const defaultRootServices: RootServices = {
  checkServerVersion,
  getCurrentUser,
};
