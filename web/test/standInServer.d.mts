// Types of the stand-in account server, for the tests that start it.

export interface ScriptedAnswer {
  status?: number;
  /** Sent as JSON (null included). */
  body?: unknown;
  /** Sent as it stands (text/plain unless `headers` says otherwise); wins over `body`. */
  raw?: string;
  headers?: Record<string, string>;
  /** Waits this long first; without a `status` the real endpoint then answers. */
  delayMs?: number;
  /** Closes the connection without an answer. */
  dropConnection?: boolean;
}

export interface RecordedRequest {
  method: string;
  /** The route below the API prefix, such as "/auth/me" ("" for the version answer). */
  path: string;
  query: Record<string, string>;
  /** The raw query, with its "?". */
  search: string;
  headers: Record<string, string | string[] | undefined>;
  body: unknown;
}

export interface MailEntry {
  to: string;
  kind: "verify" | "reset";
  token: string;
  sentAt: number;
}

export interface StoredAccount {
  id: string;
  email: string;
  displayName: string;
  emailVerified: boolean;
  password: string;
}

export interface FeedbackEntry {
  kind: string;
  message: string;
  contactEmail?: string;
  diagnostics: unknown;
  headers: Record<string, string | string[] | undefined>;
}

export interface StandInStore {
  accounts: Map<string, StoredAccount>;
  sessions: Map<string, string>;
  mail: MailEntry[];
  feedback: FeedbackEntry[];
  cloudRecords(accountId: string): Array<Record<string, unknown>>;
  accountByEmail(email: string): StoredAccount | undefined;
}

export interface StandInVersions {
  minimumClientVersion?: string;
  appVersion?: string;
}

export interface StandInServerOptions extends StandInVersions {
  port?: number;
  resendThrottleMs?: number;
  now?: () => number;
  /** A built page (such as "dist") served beside the API, with "index.html" for every other path. */
  staticRoot?: string;
}

export interface StandInServer {
  /** The server's origin, "http://127.0.0.1:" and its port. */
  url: string;
  /** `url` followed by "/leafmark/api/v1"; the server answers under "/api/v1" as well. */
  apiBaseUrl: string;
  requests: RecordedRequest[];
  store: StandInStore;
  /** The next request to `path` (optionally only with `method`) gets this answer instead. */
  answerNext(path: string, answer: ScriptedAnswer, method?: string): void;
  delayNext(path: string, delayMs: number, method?: string): void;
  /**
   * Holds the next request to `path` until `release` is called (`arrived` settles when it comes in);
   * then `answer` is sent, or the real endpoint answers when it has no `status`.
   */
  holdNext(path: string, answer?: ScriptedAnswer, method?: string): { arrived: Promise<void>; release(): void };
  setVersions(versions: StandInVersions): void;
  /** The tokens of the e-mails sent to `email`, oldest first. */
  mailTo(email: string, kind?: "verify" | "reset"): string[];
  lastRequest(path?: string): RecordedRequest | undefined;
  reset(): void;
  close(): Promise<void>;
}

export const catalogFixture: Array<Record<string, unknown>>;
export function startStandInServer(options?: StandInServerOptions): Promise<StandInServer>;
