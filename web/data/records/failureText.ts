// The text a failed action shows: the error's own message (host commands fail with plain text),
// else the action's fixed fallback.

export function failureText(failure: unknown, fallback: string): string {
  if (failure instanceof Error && failure.message) return failure.message;
  return typeof failure === "string" && failure ? failure : fallback;
}
