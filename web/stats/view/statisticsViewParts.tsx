// The statistics view's building blocks: metric cards, chart panels and the bar that shows a share.
import type { CSSProperties, ReactNode } from "react";
import { ChartCanvas } from "../charts/chartHost";
import { isEmptyChart, rankedRows, type ChartOption } from "../charts/chartOptions";

/** Shown in place of a chart that would only draw empty axes. */
export const emptyChartText = "Nothing to show yet. This chart fills in as your library and reading history grow.";

/**
 * A card with one large value. A value with digits is a figure: it stays on one line and its size follows its
 * length so it fits the card; a name may wrap between words.
 */
export function MetricCard({ label, value, note }: { label: string; value: ReactNode; note: ReactNode }) {
  const text = typeof value === "string" || typeof value === "number" ? String(value) : "";
  const figure = /\d/.test(text);
  return (
    <div className="metric">
      <span className="metric-label">{label}</span>
      <strong className={figure ? "metric-value metric-figure" : "metric-value"} style={{ "--value-length": Math.max(text.length, 4) } as CSSProperties}>
        {value}
      </strong>
      <small className="metric-note">{note}</small>
    </div>
  );
}

/** A titled chart, or its empty text when the chart has nothing to show. */
export function ChartPanel({ title, subtitle, option, wide }: { title: string; subtitle: string; option: ChartOption; wide?: boolean }) {
  return (
    <section className={wide ? "chart-panel wide" : "chart-panel"}>
      <h3>{title}</h3>
      <p className="chart-subtitle">{subtitle}</p>
      {isEmptyChart(option) ? <p className="chart-empty">{emptyChartText}</p> : <ChartCanvas option={option} rows={rankedRows(option)} />}
    </section>
  );
}

/** A bar filled to a share from 0 to 100. */
export function ProgressBar({ percent }: { percent: number }) {
  const width = Math.max(0, Math.min(100, Number.isFinite(percent) ? percent : 0));
  return (
    <div className="progress" role="presentation">
      <span style={{ width: `${width}%` }} />
    </div>
  );
}

export function SectionHeading({ eyebrow, title, text }: { eyebrow: string; title: string; text?: string }) {
  return (
    <div className="section-heading">
      <div>
        <p className="eyebrow">{eyebrow}</p>
        <h2>{title}</h2>
        {text && <p>{text}</p>}
      </div>
    </div>
  );
}
