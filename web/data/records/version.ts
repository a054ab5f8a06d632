// The running application version, shared by the sidebar, backups, the server header and the shell
// cache. It is the version the host is built with: both read it from the application's one config file.
import { version } from "../../../config/app.json";

export const APP_VERSION: string = version;
