// Display labels of the catalogue providers, for the lookup results and the book detail.

export const catalogProviderLabels: Readonly<Record<string, string>> = {
  aggregate: "Multiple sources",
  openlibrary: "Open Library",
  googlebooks: "Google Books",
  hardcover: "Hardcover",
};

/** The detail's label: Google Books and Hardcover by name, every other provider as Open Library. */
export function detailProviderLabel(provider: unknown): string {
  if (provider === "googlebooks") return "Google Books";
  if (provider === "hardcover") return "Hardcover";
  return "Open Library";
}
