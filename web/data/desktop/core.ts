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

/**
 * The one command sent many times over in a row (a bulk write's statements): its calls made one after
 * another go to the host together, in one message of the web view, instead of one message each.
 */
const BATCHED_COMMAND = "plugin:sql|execute";
/**
 * A batch holds at most this many calls, only calls of small arguments, and goes once its arguments
 * reach `BATCH_CHARACTERS`: few enough round trips that a bulk write of thousands of records is not
 * held up by the waits between them on a loaded machine, and each message stays under the size after
 * which the host gives freed memory back.
 */
export const BATCH_CALLS = 512;
const BATCH_ARGUMENT_CHARACTERS = 64 * 1024;
export const BATCH_CHARACTERS = 512 * 1024;

interface QueuedCall {
  command: string;
  argumentsJson: string;
  resolve(result: unknown): void;
  reject(failure: string): void;
}

let queued: QueuedCall[] = [];
let queuedCharacters = 0;
/**
 * Whether this turn has sent its first call: a turn ends with the task that sends what it queued, or
 * with any answer from the host, which always comes in a later task.
 */
let turnStarted = false;

type BatchAnswer = { ok: unknown } | { error: unknown };

/** Sends the calls queued so far as one message; each call settles with its own answer. */
function sendQueued(marker: HostMarker): void {
  const calls = queued;
  queued = [];
  queuedCharacters = 0;
  if (calls.length === 0) return;
  const answered = (marker.invokeBatch as NonNullable<HostMarker["invokeBatch"]>).call(
    marker,
    calls.map((call) => [call.command, call.argumentsJson] as const),
  );
  answered.then(
    (text) => {
      turnStarted = false;
      let answers: BatchAnswer[] | undefined;
      try {
        const parsed: unknown = JSON.parse(text);
        if (Array.isArray(parsed) && parsed.length === calls.length) answers = parsed as BatchAnswer[];
      } catch {
        answers = undefined;
      }
      for (const [i, call] of calls.entries()) {
        const answer = answers?.[i];
        if (answer && typeof answer === "object" && "ok" in answer) call.resolve(answer.ok ?? null);
        else if (answer && typeof answer === "object" && "error" in answer) call.reject(plainText(answer.error));
        else call.reject("The desktop host answered a batch of commands in a form the page cannot read.");
      }
    },
    (failure: unknown) => {
      turnStarted = false;
      for (const call of calls) call.reject(plainText(failure));
    },
  );
}

/**
 * After the work in hand (a loop of statements sent without waiting runs in one go), the calls it
 * queued go together.
 */
function planFlush(marker: HostMarker): void {
  nextTask(() => {
    turnStarted = false;
    sendQueued(marker);
  });
}

let taskChannel: MessageChannel | undefined;
let taskRun: (() => void) | undefined;

/** Runs `run` as the next task: a message to itself, which no timer's minimum delay holds back. */
function nextTask(run: () => void): void {
  taskRun = run;
  if (typeof MessageChannel !== "function") {
    setTimeout(() => taskRun?.(), 0);
    return;
  }
  if (!taskChannel) {
    taskChannel = new MessageChannel();
    taskChannel.port1.onmessage = () => taskRun?.();
    // Where the ports could keep a process alive (Node), they do not.
    (taskChannel.port1 as { unref?: () => void }).unref?.();
  }
  taskChannel.port2.postMessage(undefined);
}

/** Sends one command; resolves with its JSON result, or rejects with the host's error text. */
export async function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const marker = requireMarker();
  let argumentsJson: string;
  try {
    argumentsJson = JSON.stringify(args, channelReplacer);
  } catch (failure) {
    throw plainText(failure);
  }
  if (marker.invokeBatch && command === BATCHED_COMMAND && argumentsJson.length <= BATCH_ARGUMENT_CHARACTERS) {
    return new Promise<T>((resolve, reject) => {
      queued.push({ command, argumentsJson, resolve: resolve as (result: unknown) => void, reject });
      queuedCharacters += argumentsJson.length;
      // The first call of a turn goes at once: a single write (a save) is not held back by whatever
      // the page does before its next task, such as drawing a frame. Calls after it in the same turn wait.
      if (!turnStarted) {
        turnStarted = true;
        sendQueued(marker);
        planFlush(marker);
      } else if (queued.length >= BATCH_CALLS || queuedCharacters >= BATCH_CHARACTERS) sendQueued(marker);
    });
  }
  // The host runs one database's commands in the order they arrive: every call queued before this one goes first.
  sendQueued(marker);
  let answer: string;
  try {
    answer = await marker.invoke(command, argumentsJson);
  } catch (failure) {
    throw plainText(failure);
  } finally {
    turnStarted = false;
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
