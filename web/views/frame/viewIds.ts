// The application's views, in sidebar order, with their labels.

export type ViewId = "library" | "lending" | "statistics" | "tools" | "feedback" | "account";

export interface ViewEntry {
  id: ViewId;
  label: string;
  /** Label of the phone bottom bar, where it differs. */
  shortLabel?: string;
}

export const views: readonly ViewEntry[] = [
  { id: "library", label: "Library" },
  { id: "lending", label: "Lending" },
  { id: "statistics", label: "Statistics", shortLabel: "Stats" },
  { id: "tools", label: "Tools" },
  { id: "feedback", label: "Help / Feedback", shortLabel: "Feedback" },
  { id: "account", label: "Account" },
];
