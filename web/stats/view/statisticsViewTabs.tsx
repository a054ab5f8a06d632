// The overview, reading, authors, library and ratings tabs of the statistics view: cards, tiles and
// charts drawn from the figures the view computed.
import { useMemo } from "react";
import { Target } from "lucide-react";
import type { Shelf } from "../../data/records/records";
import { barChart, donutChart, dualLineChart, horizontalBarChart, lineChart, twoDecimals } from "../charts/chartOptions";
import { formatGoalValue, shortMonthDay, type GoalWithProgress } from "../goals/goals";
import type { FlowRow } from "../figures/addedAgainstRead";
import type { BookLength } from "../figures/librarySummary";
import { finiteNumber } from "../figures/statHelpers";
import { ChartPanel, MetricCard, ProgressBar, SectionHeading } from "./statisticsViewParts";
import { grouped, wholePercent, type CurrentRead, type StatisticsFigures } from "./statisticsViewData";
import { countOf } from "../../data/records/countText";

const flowLines = (rows: readonly FlowRow[]) =>
  dualLineChart(
    rows.map((row) => ({ name: row.name, first: row.added, second: row.read })),
    "Added",
    "Read",
  );

const missing = "—";

export function OverviewTab({
  figures,
  goals,
  goalsInProgress,
  onOpenGoals,
}: {
  figures: StatisticsFigures;
  goals: readonly GoalWithProgress[];
  goalsInProgress: readonly GoalWithProgress[];
  onOpenGoals(): void;
}) {
  const { summary } = figures;
  const completedGoals = goals.filter(({ progress }) => progress.complete).length;
  const charts = useMemo(
    () => ({
      status: donutChart(figures.statusBreakdown),
      years: barChart(figures.readsByYear),
      flow: flowLines(figures.libraryFlow),
      authors: horizontalBarChart(figures.mostReadAuthors.slice(0, 10)),
    }),
    [figures],
  );
  return (
    <>
      <div className="metric-grid">
        <MetricCard label="Books" value={grouped(summary.totalBooks)} note={`${summary.ownedBooks} owned`} />
        <MetricCard
          label="Read titles"
          value={grouped(summary.readBooks)}
          note={summary.totalBooks > 0 ? `${wholePercent(summary.readBooks, summary.totalBooks)} of library` : "No books yet"}
        />
        <MetricCard label="Total readings" value={grouped(summary.totalReadings)} note={countOf(summary.rereads, "reread", "rereads")} />
        <MetricCard label="Pages read" value={grouped(summary.pagesRead)} note={`${grouped(figures.pagesThisYear)} this year`} />
        <MetricCard label="Goals completed" value={grouped(completedGoals)} note={`${countOf(goals.length, "goal", "goals")} created`} />
        <MetricCard
          label="Avg. rating"
          value={summary.averageRating === null ? missing : summary.averageRating.toFixed(2)}
          note={countOf(figures.ratedBooks, "rated book", "rated books")}
        />
      </div>
      {goalsInProgress.length > 0 && (
        <section className="goal-strip">
          <div className="goal-strip-title">
            <Target aria-hidden="true" />
            <span>Goals in progress</span>
          </div>
          <div className="goal-strip-items">
            {goalsInProgress.slice(0, 3).map(({ goal, progress }) => (
              <button type="button" key={goal.id} className="goal-strip-item" onClick={onOpenGoals}>
                <strong>{goal.name}</strong>
                <small>
                  {formatGoalValue(goal.metric, progress.current)} / {formatGoalValue(goal.metric, progress.target)}
                </small>
                <ProgressBar percent={progress.percent} />
              </button>
            ))}
          </div>
        </section>
      )}
      <div className="chart-grid">
        <ChartPanel title="Reading status" subtitle="Where your library stands" option={charts.status} />
        <ChartPanel title="Reads by year" subtitle="Every completion, including rereads" option={charts.years} />
        <ChartPanel title="Library in vs. books read" subtitle="Books added compared with completed readings" option={charts.flow} />
        <ChartPanel title="Most-read authors" subtitle="Ranked by recorded completion dates" option={charts.authors} />
      </div>
    </>
  );
}

function CurrentReadCard({ book, session }: CurrentRead) {
  const pages = finiteNumber(book.pages);
  const progress = finiteNumber(session.progressPages);
  const hasPages = pages !== undefined && pages > 0;
  const share = hasPages && progress !== undefined ? Math.round(Math.min(100, (progress / pages) * 100)) : undefined;
  return (
    <article className="reading-card">
      <strong>{book.title}</strong>
      <span>{book.author}</span>
      {session.startedAt && <small>Started {shortMonthDay(session.startedAt)}</small>}
      <small>{progress === undefined ? "Started" : `Page ${progress}${hasPages ? ` of ${pages}` : ""}`}</small>
      {share !== undefined && (
        <>
          <small>{share}%</small>
          <ProgressBar percent={share} />
        </>
      )}
    </article>
  );
}

function ExtremeTile({ label, book }: { label: string; book: BookLength | undefined }) {
  return (
    <div className="stat-tile">
      <span>{label}</span>
      <strong>{book ? countOf(book.pages, "page", "pages", grouped) : missing}</strong>
      <small>{book ? `${book.title} · ${book.author}` : "Add page counts to completed books"}</small>
    </div>
  );
}

export function ReadingTab({ figures }: { figures: StatisticsFigures }) {
  const { summary, pace, extremes, year } = figures;
  const charts = useMemo(
    () => ({
      monthBooks: barChart(figures.months.map((row) => ({ name: row.name, value: row.books }))),
      monthPages: lineChart(figures.months.map((row) => ({ name: row.name, value: row.pages }))),
      years: barChart(figures.readsByYear),
      pages: lineChart(figures.pagesByYear),
      months: barChart(figures.readsByMonth),
      genres: horizontalBarChart(figures.genresRead.slice(0, 12)),
      formats: donutChart(figures.formatsRead),
      ownership: donutChart(figures.ownershipOfReads),
      flow: flowLines(figures.libraryFlow),
    }),
    [figures],
  );
  const reading = figures.currentlyReading;
  return (
    <>
      <div className="metric-grid">
        <MetricCard label={`Reads in ${year}`} value={grouped(figures.readsThisYear)} note={countOf(figures.pagesThisYear, "page", "pages", grouped)} />
        <MetricCard label="All readings" value={grouped(summary.totalReadings)} note={countOf(summary.readBooks, "unique title", "unique titles")} />
        <MetricCard
          label="Rereads"
          value={grouped(summary.rereads)}
          note={summary.totalReadings > 0 ? `${wholePercent(summary.rereads, summary.totalReadings)} of readings` : "No reading history"}
        />
        <MetricCard
          label="Avg. finish time"
          value={pace.averageDaysToFinish === null ? missing : `${pace.averageDaysToFinish.toFixed(1)} days`}
          note={`${countOf(pace.timedReads, "read", "reads")} with start + finish dates`}
        />
        <MetricCard
          label="Avg. pace"
          value={pace.averagePagesPerDay === null ? missing : `${Math.round(pace.averagePagesPerDay)} pages/day`}
          note="For timed reads with page counts"
        />
        <MetricCard
          label="Currently reading"
          value={grouped(reading.length)}
          note={pace.fastestDays ? `Fastest completed: ${countOf(pace.fastestDays, "day", "days")}` : "Track a start date to measure pace"}
        />
      </div>
      {reading.length > 0 && (
        <section className="section">
          <SectionHeading eyebrow="In progress" title="Currently reading" />
          <div className="reading-cards">
            {reading.slice(0, 6).map((entry) => (
              <CurrentReadCard key={entry.book.id} {...entry} />
            ))}
          </div>
        </section>
      )}
      <div className="stat-tiles">
        <ExtremeTile label="Longest completed book" book={extremes.longest} />
        <ExtremeTile label="Shortest completed book" book={extremes.shortest} />
        <div className="stat-tile">
          <span>Average pages per reading</span>
          <strong>{pace.averagePagesPerRead === null ? missing : grouped(Math.round(pace.averagePagesPerRead))}</strong>
          <small>Known page counts across recorded completions</small>
        </div>
      </div>
      <SectionHeading
        eyebrow="This year"
        title={`${year} month by month`}
        text="Monthly totals use recorded completion dates. Pages require a page count on the book."
      />
      <div className="chart-grid">
        <ChartPanel title="Books by month" subtitle={`Completed readings in ${year}`} option={charts.monthBooks} />
        <ChartPanel title="Pages by month" subtitle={`Known pages completed in ${year}`} option={charts.monthPages} />
      </div>
      <SectionHeading eyebrow="Long-term trends" title="Your reading over time" />
      <div className="chart-grid">
        <ChartPanel title="Books read by year" subtitle="Completion history across years" option={charts.years} />
        <ChartPanel title="Pages read by year" subtitle="Known pages, with rereads counted again" option={charts.pages} />
        <ChartPanel title="Reading by month" subtitle="Your most active months across all years" option={charts.months} />
        <ChartPanel title="Genres read" subtitle="Completed readings by current genre metadata" option={charts.genres} />
        <ChartPanel title="Formats read" subtitle="Completed readings by current edition format" option={charts.formats} />
        <ChartPanel title="Owned vs. unowned reads" subtitle="Based on each book's current ownership setting" option={charts.ownership} />
        <ChartPanel title="Library flow" subtitle="Books added compared with completed readings" option={charts.flow} wide />
      </div>
    </>
  );
}

export function AuthorsTab({ figures }: { figures: StatisticsFigures }) {
  const [mostRead] = figures.mostReadAuthors;
  const [mostCollected] = figures.contributorCounts;
  const [bestRated] = figures.averageRatingByAuthor;
  const charts = useMemo(
    () => ({
      mostRead: horizontalBarChart(figures.mostReadAuthors.slice(0, 15)),
      newAuthors: barChart(figures.newAuthorsByYear),
      contributors: horizontalBarChart(figures.contributorCounts.slice(0, 15)),
      ratings: horizontalBarChart(figures.averageRatingByAuthor.slice(0, 15), twoDecimals),
      concentration: donutChart(figures.contributorCounts.slice(0, 10)),
    }),
    [figures],
  );
  return (
    <>
      <div className="metric-grid four">
        <MetricCard label="Unique authors" value={grouped(figures.summary.uniqueAuthors)} note="Primary authors in library" />
        <MetricCard
          label="Most read"
          value={mostRead?.name ?? missing}
          note={mostRead ? countOf(mostRead.value, "reading", "readings") : "No reading history"}
        />
        <MetricCard
          label="Most collected"
          value={mostCollected?.name ?? missing}
          note={mostCollected ? countOf(mostCollected.value, "book", "books") : "No books yet"}
        />
        <MetricCard
          label="Highest avg. rating"
          value={bestRated?.name ?? missing}
          note={bestRated ? `${bestRated.value.toFixed(2)} ★ across ${bestRated.count}` : "No ratings yet"}
        />
      </div>
      <div className="chart-grid">
        <ChartPanel title="Most-read authors" subtitle="Reading events, including rereads" option={charts.mostRead} />
        <ChartPanel
          title="New-to-you authors by year"
          subtitle="The year each primary author first appears in your reading history"
          option={charts.newAuthors}
        />
        <ChartPanel title="Authors in your library" subtitle="Number of books by contributor" option={charts.contributors} />
        <ChartPanel title="Average rating by author" subtitle="Authors ranked by your ratings" option={charts.ratings} />
        <ChartPanel title="Author concentration" subtitle="How much of your library comes from repeat authors" option={charts.concentration} wide />
      </div>
    </>
  );
}

export function LibraryTab({ figures, shelves }: { figures: StatisticsFigures; shelves: readonly Shelf[] }) {
  const { summary } = figures;
  const largestGenre = figures.genreBreakdown.find((datum) => datum.name !== "Unspecified");
  const inSeries = figures.seriesBreakdown.reduce((sum, datum) => sum + datum.value, 0);
  const [largestShelf] = figures.shelfMembership;
  const charts = useMemo(
    () => ({
      formats: horizontalBarChart(figures.formatBreakdown),
      genres: horizontalBarChart(figures.genreBreakdown.slice(0, 12)),
      added: barChart(figures.booksAddedByYear),
      decades: barChart(figures.publicationDecades),
      lengths: barChart(figures.bookLengthBins),
      shelves: horizontalBarChart(figures.shelfMembership.slice(0, 15)),
    }),
    [figures],
  );
  return (
    <>
      <div className="metric-grid">
        <MetricCard label="Owned" value={grouped(summary.ownedBooks)} note={`${summary.totalBooks - summary.ownedBooks} not owned`} />
        <MetricCard label="Unread" value={grouped(summary.unreadBooks)} note={`${summary.wantToRead} marked want to read`} />
        <MetricCard label="Known pages" value={grouped(summary.pagesKnown)} note="Across your collection" />
        <MetricCard
          label="Genres"
          value={grouped(summary.uniqueGenres)}
          note={largestGenre ? `${largestGenre.name} is largest` : "Add genres for breakdowns"}
        />
        <MetricCard label="Series" value={grouped(summary.uniqueSeries)} note={`${countOf(inSeries, "book", "books")} in series`} />
        <MetricCard
          label="Shelves"
          value={grouped(shelves.length)}
          note={largestShelf ? `${largestShelf.name} is largest` : "Create shelves to organize books"}
        />
      </div>
      <div className="chart-grid">
        <ChartPanel title="Formats" subtitle="What is on your shelves" option={charts.formats} />
        <ChartPanel title="Genres" subtitle="Genre composition of your library" option={charts.genres} />
        <ChartPanel title="Books added by year" subtitle="Growth of your Leafmark library" option={charts.added} />
        <ChartPanel title="Publication decades" subtitle="When your books were first published" option={charts.decades} />
        <ChartPanel title="Book lengths" subtitle="Page-count distribution" option={charts.lengths} />
        <ChartPanel title="Shelves" subtitle="Regular and smart shelf membership" option={charts.shelves} />
      </div>
    </>
  );
}

export function RatingsTab({ figures }: { figures: StatisticsFigures }) {
  const { summary, ratedBooks, reviewedBooks } = figures;
  const [favorite] = figures.averageRatingByAuthor;
  const charts = useMemo(
    () => ({
      distribution: barChart(figures.ratingDistribution),
      overTime: lineChart(figures.averageRatingByYear),
      authors: horizontalBarChart(figures.averageRatingByAuthor.slice(0, 15), twoDecimals),
      genres: donutChart(figures.genreBreakdown.slice(0, 10)),
    }),
    [figures],
  );
  return (
    <>
      <div className="metric-grid four">
        <MetricCard
          label="Average rating"
          value={summary.averageRating === null ? missing : `${summary.averageRating.toFixed(2)} ★`}
          note={countOf(ratedBooks, "rated book", "rated books")}
        />
        <MetricCard label="Highly rated" value={grouped(figures.highlyRated)} note="4½ stars or higher" />
        <MetricCard
          label="Reviews written"
          value={grouped(reviewedBooks)}
          note={ratedBooks > 0 ? `${wholePercent(reviewedBooks, ratedBooks)} of rated books` : "No rated books"}
        />
        <MetricCard
          label="Favorite author rating"
          value={favorite ? `${favorite.value.toFixed(2)} ★` : missing}
          note={favorite ? favorite.name : "No ratings yet"}
        />
      </div>
      <div className="chart-grid">
        <ChartPanel title="Rating distribution" subtitle="Ratings in half-star increments" option={charts.distribution} />
        <ChartPanel title="Average rating over time" subtitle="Average current rating of books completed in each year" option={charts.overTime} />
        <ChartPanel title="Average rating by author" subtitle="Authors ranked by your ratings" option={charts.authors} />
        <ChartPanel title="Genres" subtitle="Library genre mix for rating context" option={charts.genres} />
        <section className="insight-panel">
          <p className="eyebrow">Reviews</p>
          <h3>{grouped(reviewedBooks)}</h3>
          <p>books currently have a written review. Reviews stay separate from publisher descriptions so metadata cleanup never overwrites your own writing.</p>
        </section>
      </div>
    </>
  );
}
