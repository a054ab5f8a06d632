// Which item of a one-tab-stop group (tabs, a list of links) a key moves to: arrows step and wrap around,
// Home and End go to the ends.

export type Orientation = "horizontal" | "vertical";

const steps: Record<Orientation, Record<string, 1 | -1>> = {
  horizontal: { ArrowRight: 1, ArrowLeft: -1 },
  vertical: { ArrowDown: 1, ArrowUp: -1 },
};

/** The index a key moves to from `index` in a group of `count`, or undefined for a key the group leaves alone. */
export function rovingIndex(key: string, index: number, count: number, orientation: Orientation): number | undefined {
  if (count <= 0) return undefined;
  if (key === "Home") return 0;
  if (key === "End") return count - 1;
  const step = steps[orientation][key];
  if (step === undefined) return undefined;
  return (index + step + count) % count;
}
