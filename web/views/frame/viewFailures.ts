// The views and dialogs that failed to draw since the page opened: each failure is logged, and the
// count goes with a feedback message so a report can say that something broke.

let failures = 0;

export function noteViewFailure(error: unknown): void {
  failures += 1;
  console.error("A part of Leafmark failed to draw:", error);
}

export const viewFailureCount = (): number => failures;
