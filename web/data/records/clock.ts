// Injectable sources of time and randomness, so pure logic can be tested with fixed values.

export type Clock = () => Date;
export type IdSource = () => string;

export const systemClock: Clock = () => new Date();
export const randomId: IdSource = () => crypto.randomUUID();

/** The current instant as the 24-character UTC ISO text every record timestamp uses. */
export function nowIso(clock: Clock = systemClock): string {
  return clock().toISOString();
}
