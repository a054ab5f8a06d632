// The blocking dialog shown when the account server requires a newer client.
import { forceReload } from "./pageAddress";

export function UpdateRequiredDialog({ requiredVersion }: { requiredVersion: string }) {
  return (
    <div className="modal-backdrop update-required-backdrop">
      <div className="modal update-required-modal" role="alertdialog" aria-modal="true" aria-label="Update required">
        <h2>Update required</h2>
        <p>This version of Leafmark is too old for the server{requiredVersion !== "newer" ? ` (version ${requiredVersion} or newer is required)` : ""}.</p>
        <button type="button" className="primary-button" onClick={() => forceReload()}>
          Reload Leafmark
        </button>
      </div>
    </div>
  );
}
