// The page's side of the host command bridge: commands with JSON arguments and results, a failed
// command rejecting with its plain text, and progress channels delivered strictly in index order.
import { hostMarker, type HostMarker } from "./desktopShell";

export type ChannelMessage<T> = { index: number; message: T } | { index: number; end: true };

function requireMarker(): HostMarker {
  const marker = hostMarker();
  if (!marker) throw "The desktop host is not available.";
  return marker;
}

function plainText(failure: unknown): string {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return failure.message;
  return String(failure);
}

/** Sends one command; resolves with its JSON result, or rejects with the host's error text. */
export async function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const marker = requireMarker();
  let answer: string;
  try {
    answer = await marker.invoke(command, JSON.stringify(args, channelReplacer));
  } catch (failure) {
    throw plainText(failure);
  }
  return (answer === "" || answer === undefined ? null : JSON.parse(answer)) as T;
}

const channelTag = Symbol("channel");

/** A progress channel passed as a command argument; the host sends it numbered messages. */
export class Channel<T> {
  readonly [channelTag] = true;
  onmessage: (message: T) => void = () => {};
  readonly id: number;
  #nextIndex = 0;
  #pending = new Map<number, ChannelMessage<T>>();

  constructor(onmessage?: (message: T) => void) {
    if (onmessage) this.onmessage = onmessage;
    this.id = requireMarker().registerChannel((json) => this.receive(JSON.parse(json) as ChannelMessage<T>));
  }

  /** Holds back messages that arrive early and drops the callback once the end has been reached. */
  receive(entry: ChannelMessage<T>): void {
    this.#pending.set(entry.index, entry);
    for (let next = this.#pending.get(this.#nextIndex); next; next = this.#pending.get(this.#nextIndex)) {
      this.#pending.delete(this.#nextIndex);
      this.#nextIndex += 1;
      if ("end" in next) {
        hostMarker()?.unregisterChannel(this.id);
        return;
      }
      this.onmessage(next.message);
    }
  }

  toJSON(): string {
    return `__CHANNEL__:${this.id}`;
  }
}

function channelReplacer(_key: string, value: unknown): unknown {
  return value instanceof Channel ? value.toJSON() : value;
}
