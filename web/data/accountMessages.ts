// The text a failed account or sync action shows: the error's own message, else the action's fallback.

export function failureMessage(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message) return error.message;
  return typeof error === "string" && error ? error : fallback;
}
