// The page-side client of the host's update service, loaded on demand: check for a signed update,
// then download and install it while the host reports progress over a channel.
import { Channel, invoke } from "./core";

export type DownloadEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished"; data?: Record<string, never> };

export type HeaderOptions = Headers | Array<[string, string]> | Record<string, string>;

export interface UpdateCheckOptions {
  headers?: HeaderOptions;
  timeout?: number;
  proxy?: string;
  target?: string;
  allowDowngrades?: boolean;
}

export interface DownloadOptions {
  headers?: HeaderOptions;
  timeout?: number;
}

export interface UpdateMetadata {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: unknown;
}

/** Any header form becomes the list of name and value pairs the host reads. */
export function headerPairs(headers: HeaderOptions | undefined): Array<[string, string]> | undefined {
  if (headers === undefined) return undefined;
  if (Array.isArray(headers)) return headers.map(([name, value]) => [name, value]);
  if (typeof Headers !== "undefined" && headers instanceof Headers) return [...headers.entries()];
  return Object.entries(headers as Record<string, string>);
}

function withHeaderPairs<T extends { headers?: HeaderOptions }>(options: T | undefined): Record<string, unknown> {
  if (!options) return {};
  const { headers, ...rest } = options;
  const pairs = headerPairs(headers);
  return pairs ? { ...rest, headers: pairs } : rest;
}

/** An offered update, held by the host under `rid`. */
export class Update implements UpdateMetadata {
  readonly available = true;
  readonly rid: number;
  readonly currentVersion: string;
  readonly version: string;
  readonly date: string | null;
  readonly body: string | null;
  readonly rawJson: unknown;
  #bytesRid: number | undefined;

  constructor(metadata: UpdateMetadata) {
    this.rid = metadata.rid;
    this.currentVersion = metadata.currentVersion;
    this.version = metadata.version;
    this.date = metadata.date;
    this.body = metadata.body;
    this.rawJson = metadata.rawJson;
  }

  async download(onEvent?: (event: DownloadEvent) => void, options?: DownloadOptions): Promise<void> {
    const channel = new Channel<DownloadEvent>(onEvent);
    this.#bytesRid = await invoke<number>("plugin:updater|download", { onEvent: channel, rid: this.rid, ...withHeaderPairs(options) });
  }

  async install(): Promise<void> {
    if (this.#bytesRid === undefined) throw new Error("Update.install called before Update.download");
    await invoke("plugin:updater|install", { updateRid: this.rid, bytesRid: this.#bytesRid });
    this.#bytesRid = undefined;
  }

  async downloadAndInstall(onEvent?: (event: DownloadEvent) => void, options?: DownloadOptions): Promise<void> {
    const channel = new Channel<DownloadEvent>(onEvent);
    await invoke("plugin:updater|download_and_install", { onEvent: channel, rid: this.rid, ...withHeaderPairs(options) });
  }

  async close(): Promise<void> {
    await invoke("plugin:resources|close", { rid: this.rid });
  }
}

/** Asks the host for a newer signed release; null when none is offered. */
export async function check(options?: UpdateCheckOptions): Promise<Update | null> {
  const metadata = await invoke<UpdateMetadata | null>("plugin:updater|check", withHeaderPairs(options));
  return metadata ? new Update(metadata) : null;
}
