// The Series tab of the statistics view: collection figures, one card per series and the two series charts.
import { useMemo } from "react";
import { Check, Gauge } from "lucide-react";
import { horizontalBarChart, percentValue } from "../charts/chartOptions";
import { collectionFigures, type SeriesProgress } from "./series";
import { ChartPanel, MetricCard, ProgressBar } from "../view/statisticsViewParts";
import { grouped } from "../view/statisticsViewData";

const MISSING_SHOWN = 8;

export function SeriesCard({ series, onOpenSeries, onEdit }: { series: SeriesProgress; onOpenSeries(name: string): void; onEdit(): void }) {
  const { collected, denominator, complete } = collectionFigures(series);
  const hasChecklist = series.catalogBooks.length > 0 || !!series.catalogTotal;
  const missing = series.missingCatalogBooks;
  return (
    <article className={complete ? "series-progress-card series-collection-complete" : "series-progress-card"}>
      <div className="series-card-head">
        <div>
          <div>
            <button type="button" className="text-button series-link" title={`Show only ${series.name} in Library`} onClick={() => onOpenSeries(series.name)}>
              {series.name}
            </button>
            {series.completionOverride && <span className="count-badge">Custom completion</span>}
          </div>
          <small>
            {series.read} read · {series.owned} owned · {series.total} in library
          </small>
        </div>
        <button type="button" className="secondary-button compact" onClick={onEdit}>
          Edit completion
        </button>
      </div>
      <div className="series-figures">
        <strong>{Math.round(series.completionPercent)}%</strong>
        <span>read</span>
        <ProgressBar percent={series.completionPercent} />
      </div>
      {hasChecklist ? (
        <div className="series-figures">
          <strong>
            {collected} of {denominator || series.catalogBooks.length}
          </strong>
          <span>mainline positions collected</span>
          {series.collectionPercent !== undefined && (
            <>
              <ProgressBar percent={Math.min(100, series.collectionPercent)} />
              <span>{Math.round(series.collectionPercent)}% collected</span>
            </>
          )}
          {missing.length > 0 ? (
            <>
              <span className="label-text">Missing from your owned collection</span>
              <ul className="missing-list">
                {missing.slice(0, MISSING_SHOWN).map((entry) => (
                  <li key={entry.providerId}>{entry.position ? `#${entry.position} ${entry.title}` : entry.title}</li>
                ))}
                {missing.length > MISSING_SHOWN && <li>+{missing.length - MISSING_SHOWN} more</li>}
              </ul>
            </>
          ) : (
            complete && (
              <p className="series-complete-line">
                <Check size={14} aria-hidden="true" /> Mainline collection complete.
              </p>
            )
          )}
        </div>
      ) : (
        <div className="series-figures">
          <span>{series.knownVolumes.length > 0 ? `Known volumes: ${series.knownVolumes.join(", ")}` : "Volume numbers not recorded"}</span>
          {series.missingVolumeGaps.length > 0 && <span>Number gaps: {series.missingVolumeGaps.join(", ")}</span>}
          <button type="button" className="text-button" onClick={onEdit}>
            Set expected series size manually
          </button>
        </div>
      )}
    </article>
  );
}

/** A series' collection is complete when a non-zero expected count is all owned and nothing is missing. */
const collectionComplete = (series: SeriesProgress) =>
  !!series.catalogTotal && series.missingCatalogBooks.length === 0 && series.catalogBooks.filter((entry) => entry.owned).length >= series.catalogTotal;

export function SeriesTab({
  series,
  onOpenSeries,
  onEdit,
}: {
  series: readonly SeriesProgress[];
  onOpenSeries(name: string): void;
  onEdit(name: string): void;
}) {
  const charts = useMemo(() => {
    const stable = (pick: (entry: SeriesProgress) => number) =>
      series
        .map((entry, index) => ({ entry, index, value: pick(entry) }))
        .sort((a, b) => b.value - a.value || a.index - b.index)
        .slice(0, 15)
        .map(({ entry, value }) => ({ name: entry.name, value }));
    return {
      largest: horizontalBarChart(stable((entry) => entry.total)),
      completion: horizontalBarChart(
        stable((entry) => Math.round(entry.completionPercent)),
        percentValue,
      ),
    };
  }, [series]);
  const missingTotal = series.reduce((sum, entry) => sum + entry.missingCatalogBooks.length, 0);
  return (
    <>
      <div className="metric-grid four">
        <MetricCard label="Series" value={grouped(series.length)} note="Named series in your library" />
        <MetricCard label="Complete collections" value={grouped(series.filter(collectionComplete).length)} note="Mainline series currently complete" />
        <MetricCard label="Missing mainline books" value={grouped(missingTotal)} note="After catalog cleanup and your overrides" />
        <MetricCard
          label="Catalog-connected"
          value={grouped(series.filter((entry) => entry.catalogBooks.length > 0).length)}
          note="Series with a completion checklist"
        />
      </div>
      {series.length === 0 ? (
        <div className="panel empty-state">
          <Gauge aria-hidden="true" />
          <h3>No series yet</h3>
          <p>Add series names and volume numbers to books and Leafmark will track your collection and reading progress here.</p>
        </div>
      ) : (
        <>
          <div className="series-grid">
            {series.map((entry, index) => (
              <SeriesCard key={`${index}:${entry.name}`} series={entry} onOpenSeries={onOpenSeries} onEdit={() => onEdit(entry.name)} />
            ))}
          </div>
          <div className="chart-grid">
            <ChartPanel title="Largest series" subtitle="Books currently in your library" option={charts.largest} />
            <ChartPanel title="Reading completion" subtitle="Read percentage among series books already in your library" option={charts.completion} />
          </div>
        </>
      )}
    </>
  );
}
