// The one chart host: a fixed-height block that draws an option record with the charting component,
// follows the block's size and lets the chart go with the block.
import { useEffect, useRef, type CSSProperties } from "react";
import type { ChartOption } from "./chartOptions";

type ChartEngine = typeof import("./chartEngine");
let engine: Promise<ChartEngine> | undefined;

/** The charting component, fetched once on first use. */
export function loadChartEngine(): Promise<ChartEngine> {
  engine ??= import("./chartEngine").catch((error: unknown) => {
    engine = undefined;
    throw error;
  });
  return engine;
}

const hasSize = (element: HTMLElement) => element.clientWidth > 0 && element.clientHeight > 0;

/**
 * Draws the option once the block has a size (a block without one, as in a page that is not laid
 * out, stays empty until it gets one); made again for a new option record, disposed on unmount.
 */
export function ChartCanvas({ option, rows = 0 }: { option: ChartOption; rows?: number }) {
  const host = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const element = host.current;
    if (!element) return;
    let gone = false;
    let chart: ReturnType<ChartEngine["init"]> | undefined;
    let observer: ResizeObserver | undefined;
    loadChartEngine()
      .then(({ init }) => {
        if (gone) return;
        const draw = () => {
          if (chart || !hasSize(element)) return;
          chart = init(element, undefined, { renderer: "canvas" });
          chart.setOption(option);
        };
        draw();
        if (typeof ResizeObserver === "function") {
          observer = new ResizeObserver(() => (chart ? chart.resize() : draw()));
          observer.observe(element);
        }
      })
      .catch((error: unknown) => console.error("Could not load the charts.", error));
    return () => {
      gone = true;
      observer?.disconnect();
      chart?.dispose();
    };
  }, [option]);
  // A ranked chart grows with its rows, so a name that wraps onto two lines keeps clear of its neighbours.
  return <div className="stat-chart" ref={host} style={rows > 0 ? ({ "--chart-rows": rows } as CSSProperties) : undefined} />;
}
