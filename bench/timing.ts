// Timing for the page benchmarks: several runs, reported as the median with the range.

export interface Timing {
  median: number;
  min: number;
  max: number;
}

/** Clears what earlier runs left behind, when Node runs with --expose-gc, so no run pays for another. */
export const collectGarbage = (globalThis as { gc?: () => void }).gc ?? (() => {});

export function timeRuns(runs: number, run: () => unknown): Timing {
  const times: number[] = [];
  for (let i = 0; i < runs; i += 1) {
    collectGarbage();
    const start = performance.now();
    run();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  return { median: times[Math.floor(times.length / 2)], min: times[0], max: times[times.length - 1] };
}

export const figures = ({ median, min, max }: Timing) => `${median.toFixed(1)} ms [${min.toFixed(1)}–${max.toFixed(1)}]`;

export const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
/** "median ms [min–max]" of a list of milliseconds. */
export const spread = (values: number[]) => `${median(values).toFixed(0)} ms [${Math.min(...values).toFixed(0)}–${Math.max(...values).toFixed(0)}]`;
/** The median of the pairwise ratios, with their range. */
export const ratio = (ours: number[], floor: number[]) => {
  const ratios = ours.map((value, i) => value / floor[i]);
  return `${median(ratios).toFixed(2)}× [${Math.min(...ratios).toFixed(2)}–${Math.max(...ratios).toFixed(2)}]`;
};
