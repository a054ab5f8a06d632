// The Statistics view: the page header, seven tabs of cards and charts, and the goal and series
// completion dialogs it opens. It stores nothing; its own state is the open tab and the open dialog.
import { useMemo, useState, type KeyboardEvent } from "react";
import { BookOpen, ChartNoAxesCombined, Gauge, LibraryBig, Star, Target, Users, type LucideIcon } from "lucide-react";
import { todayUtc } from "../../data/records/calendarDates";
import { systemClock, type Clock } from "../../data/records/clock";
import { rovingIndex } from "../../public/ui/rovingFocus";
import type { Book, Goal, SeriesCompletionOverride, Shelf } from "../../data/records/records";
import { goalsWithProgress } from "../goals/goals";
import { seriesNamed } from "../series/series";
import { GoalEditor } from "../goals/goalEditor";
import { GoalsTab } from "../goals/goalsTab";
import { SeriesCompletionEditor } from "../series/seriesCompletionEditor";
import { SeriesTab } from "../series/seriesTab";
import { useStatisticsFigures } from "./statisticsViewData";
import { AuthorsTab, LibraryTab, OverviewTab, RatingsTab, ReadingTab } from "./statisticsViewTabs";
import { PageHeader } from "../../public/ui/pageHeader";

export type StatisticsTabId = "overview" | "goals" | "reading" | "authors" | "library" | "series" | "ratings";

export const statisticsTabs: readonly { id: StatisticsTabId; label: string; icon: LucideIcon }[] = [
  { id: "overview", label: "Overview", icon: ChartNoAxesCombined },
  { id: "goals", label: "Goals", icon: Target },
  { id: "reading", label: "Reading", icon: BookOpen },
  { id: "authors", label: "Authors", icon: Users },
  { id: "library", label: "Library", icon: LibraryBig },
  { id: "series", label: "Series", icon: Gauge },
  { id: "ratings", label: "Ratings", icon: Star },
];

export interface StatisticsViewProps {
  books: Book[];
  shelves: Shelf[];
  goals: Goal[];
  onSaveGoal(goal: Goal): Promise<void>;
  onDeleteGoal(goal: Goal): Promise<void>;
  onOpenSeries(name: string): void;
  onSaveSeriesCompletion(name: string, override: SeriesCompletionOverride | undefined): Promise<void>;
  /** The tab shown first; Overview unless a test or a link asks for another. */
  initialTab?: StatisticsTabId;
  /** The source of today and of the current year; the system clock unless a test fixes it. */
  clock?: Clock;
}

type GoalDialog = { kind: "closed" } | { kind: "new" } | { kind: "edit"; goalId: string };

export function StatisticsView({
  books,
  shelves,
  goals,
  onSaveGoal,
  onDeleteGoal,
  onOpenSeries,
  onSaveSeriesCompletion,
  initialTab = "overview",
  clock = systemClock,
}: StatisticsViewProps) {
  const [tab, setTab] = useState<StatisticsTabId>(initialTab);
  const [goalDialog, setGoalDialog] = useState<GoalDialog>({ kind: "closed" });
  const [seriesName, setSeriesName] = useState<string | undefined>();
  const figures = useStatisticsFigures(books, shelves, clock);
  const today = todayUtc(clock);
  const goalList = useMemo(() => goalsWithProgress(goals, books, today), [goals, books, today]);
  const goalsInProgress = useMemo(() => goalList.filter(({ goal }) => String(goal.endDate ?? "") >= today), [goalList, today]);
  const editedGoal = goalDialog.kind === "edit" ? goals.find((goal) => goal.id === goalDialog.goalId) : undefined;
  // The series figures are worked out only for the tab or the dialog that shows them.
  const editedSeries = seriesName === undefined ? undefined : seriesNamed(figures.series, seriesName);

  // The tab bar is one tab stop: arrows, Home and End open the tab they reach and move the focus to it.
  const moveBetweenTabs = (event: KeyboardEvent<HTMLDivElement>) => {
    const index = statisticsTabs.findIndex((entry) => entry.id === tab);
    const next = rovingIndex(event.key, index, statisticsTabs.length, "horizontal");
    if (next === undefined) return;
    event.preventDefault();
    const { id } = statisticsTabs[next];
    setTab(id);
    document.getElementById(`statistics-tab-${id}`)?.focus();
  };

  const deleteGoal = (goal: Goal) => {
    onDeleteGoal(goal).catch((error: unknown) => window.alert(error instanceof Error && error.message ? error.message : "Could not delete this goal."));
  };

  return (
    <section className="view statistics-view" data-view="statistics">
      <PageHeader
        eyebrow="Explore your reading"
        title="Statistics"
        text="Simple at a glance, deep when you want it: goals, reading pace, collection trends, authors, series and ratings."
      />
      <div className="stats-tabs" role="tablist" aria-label="Statistics categories" onKeyDown={moveBetweenTabs}>
        {statisticsTabs.map(({ id, label, icon: Icon }) => (
          <button
            key={id}
            type="button"
            role="tab"
            id={`statistics-tab-${id}`}
            aria-selected={tab === id}
            aria-controls="statistics-tab-panel"
            tabIndex={tab === id ? 0 : -1}
            className={tab === id ? "active" : undefined}
            onClick={() => setTab(id)}
          >
            <Icon aria-hidden="true" />
            {label}
          </button>
        ))}
      </div>
      <div role="tabpanel" id="statistics-tab-panel" aria-labelledby={`statistics-tab-${tab}`}>
        {tab === "overview" && <OverviewTab figures={figures} goals={goalList} goalsInProgress={goalsInProgress} onOpenGoals={() => setTab("goals")} />}
        {tab === "goals" && (
          <GoalsTab
            goals={goalList}
            today={today}
            onAdd={() => setGoalDialog({ kind: "new" })}
            onEdit={(goal) => setGoalDialog({ kind: "edit", goalId: goal.id })}
            onDelete={deleteGoal}
          />
        )}
        {tab === "reading" && <ReadingTab figures={figures} />}
        {tab === "authors" && <AuthorsTab figures={figures} />}
        {tab === "library" && <LibraryTab figures={figures} shelves={shelves} />}
        {tab === "series" && <SeriesTab series={figures.series} onOpenSeries={onOpenSeries} onEdit={setSeriesName} />}
        {tab === "ratings" && <RatingsTab figures={figures} />}
      </div>
      {(goalDialog.kind === "new" || editedGoal) && (
        <GoalEditor
          key={editedGoal?.id ?? "new"}
          goal={editedGoal}
          onSave={async (goal) => {
            await onSaveGoal(goal);
            setGoalDialog({ kind: "closed" });
          }}
          onClose={() => setGoalDialog({ kind: "closed" })}
          clock={clock}
        />
      )}
      {editedSeries && seriesName !== undefined && (
        <SeriesCompletionEditor
          series={editedSeries}
          onSave={(override) => onSaveSeriesCompletion(seriesName, override)}
          onClose={() => setSeriesName(undefined)}
          clock={clock}
        />
      )}
    </section>
  );
}
