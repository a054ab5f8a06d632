// The running application version, shared by the sidebar, backups, the server header and the shell cache.
export const APP_VERSION = "1.0.3";
