// The statistics view's building blocks: metric cards, chart panels and the bar that shows a share.
import type { ReactNode } from "react";
import { ChartCanvas } from "../charts/chartHost";
import type { ChartOption } from "../charts/chartOptions";

export function MetricCard({ label, value, note }: { label: string; value: ReactNode; note: ReactNode }) {
  return (
    <div className="metric">
      <span className="metric-label">{label}</span>
      <strong className="metric-value">{value}</strong>
      <small className="metric-note">{note}</small>
    </div>
  );
}

export function ChartPanel({ title, subtitle, option, wide }: { title: string; subtitle: string; option: ChartOption; wide?: boolean }) {
  return (
    <section className={wide ? "chart-panel wide" : "chart-panel"}>
      <h3>{title}</h3>
      <p className="chart-subtitle">{subtitle}</p>
      <ChartCanvas option={option} />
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
