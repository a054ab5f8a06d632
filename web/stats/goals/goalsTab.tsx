// The Goals tab of the statistics view: every goal's card, the completion chart and the tally.
import { useMemo } from "react";
import { Plus, Target } from "lucide-react";
import type { Goal } from "../../data/records/records";
import { goalCompletionChart } from "../charts/chartOptions";
import type { GoalWithProgress } from "./goals";
import { GoalCard } from "./goalCard";
import { ChartPanel } from "../view/statisticsViewParts";

export interface GoalsTabProps {
  goals: readonly GoalWithProgress[];
  today: string;
  onAdd(): void;
  onEdit(goal: Goal): void;
  onDelete(goal: Goal): void;
}

export function GoalsTab({ goals, today, onAdd, onEdit, onDelete }: GoalsTabProps) {
  const chart = useMemo(() => goalCompletionChart(goals), [goals]);
  const completed = goals.filter(({ progress }) => progress.complete).length;
  return (
    <>
      <div className="section-heading">
        <div>
          <h2>Your goals</h2>
          <p>Goals live entirely in Statistics. They update automatically from your reading history—no separate check-ins required.</p>
        </div>
        <button type="button" className="primary-button" onClick={onAdd}>
          <Plus size={16} aria-hidden="true" />
          Add goal
        </button>
      </div>
      {goals.length === 0 ? (
        <div className="panel empty-state">
          <Target aria-hidden="true" />
          <h3>Set a goal that matters to you</h3>
          <p>Track books, pages, rereads, new-to-you authors, or books read from your owned collection. Leafmark does not create a default challenge.</p>
          <div className="empty-actions">
            <button type="button" className="primary-button" onClick={onAdd}>
              Create your first goal
            </button>
          </div>
        </div>
      ) : (
        <>
          <div className="goal-grid">
            {goals.map(({ goal, progress }) => (
              <GoalCard key={goal.id} goal={goal} progress={progress} today={today} onEdit={() => onEdit(goal)} onDelete={() => onDelete(goal)} />
            ))}
          </div>
          <div className="goal-summary">
            <ChartPanel title="Goal completion" subtitle="Progress across all current and historical goals" option={chart} />
            <section className="insight-panel">
              <p className="eyebrow">Tracking</p>
              <h3>
                {completed} / {goals.length}
              </h3>
              <p>goals have reached their target. A goal keeps its historical date range, so it remains meaningful after the year or challenge ends.</p>
            </section>
          </div>
        </>
      )}
    </>
  );
}
