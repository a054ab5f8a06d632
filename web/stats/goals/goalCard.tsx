// One reading goal's card: its figures, bar, footer and, while it runs, its pace.
import { CircleCheck, Pencil, Target, Trash2 } from "lucide-react";
import { todayUtc } from "../../data/records/calendarDates";
import { goalMetricLabelOf, type Goal } from "../../data/records/records";
import { formatGoalPeriod, formatGoalValue, goalPhase, shortMonthDay, type GoalProgress } from "./goals";
import { ProgressBar } from "../view/statisticsViewParts";

export interface GoalCardProps {
  goal: Goal;
  progress: GoalProgress;
  onEdit(): void;
  onDelete(): void;
  /** The UTC calendar date unless given. */
  today?: string;
  confirm?: (question: string) => boolean;
}

export const deleteGoalQuestion = (goal: Goal) => `Delete the goal “${goal.name}”? Your reading history will not be changed.`;

export const metricLabel = goalMetricLabelOf;

export function GoalCard({ goal, progress, onEdit, onDelete, today = todayUtc(), confirm = (q) => window.confirm(q) }: GoalCardProps) {
  const phase = goalPhase(goal, today);
  const value = (n: number) => formatGoalValue(goal.metric, n);
  const className = progress.complete ? "goal-card complete" : phase === "ended" ? "goal-card ended" : "goal-card";
  let status: string;
  if (progress.complete) status = "Goal reached";
  else if (phase === "ended") status = "Goal period ended";
  else if (phase === "upcoming") status = `Starts ${shortMonthDay(goal.startDate)}`;
  else status = `${value(Math.max(0, progress.target - progress.current))} to go`;
  const showPace = !progress.complete && phase === "running";
  return (
    <article className={className}>
      <div className="goal-card-head">
        {progress.complete ? <CircleCheck aria-hidden="true" /> : <Target aria-hidden="true" />}
        <div className="goal-card-actions">
          <button type="button" className="icon-button" aria-label="Edit goal" title="Edit goal" onClick={onEdit}>
            <Pencil size={15} aria-hidden="true" />
          </button>
          <button
            type="button"
            className="icon-button danger"
            aria-label="Delete goal"
            title="Delete goal"
            onClick={() => confirm(deleteGoalQuestion(goal)) && onDelete()}
          >
            <Trash2 size={15} aria-hidden="true" />
          </button>
        </div>
      </div>
      <div>
        <h3>{goal.name}</h3>
        <p className="field-hint">
          {metricLabel(goal.metric)} · {formatGoalPeriod(goal.startDate, goal.endDate)}
        </p>
      </div>
      <div className="goal-figures">
        <strong>{value(progress.current)}</strong>
        <span>of {value(progress.target)}</span>
      </div>
      <ProgressBar percent={progress.percent} />
      <div className="goal-pace">
        <strong>{Math.round(progress.percent)}%</strong>
        <span>{status}</span>
      </div>
      {showPace && (
        <div className="goal-pace">
          <span className={progress.onPace ? "on-pace" : "behind-pace"}>{progress.onPace ? "On pace" : "Behind pace"}</span>
          <span>
            {progress.daysRemaining} {progress.daysRemaining === 1 ? "day" : "days"} left · {Math.round(progress.elapsedPercent)}% of goal period elapsed
          </span>
          {progress.projected !== null && <span>Projected finish: {value(progress.projected)}</span>}
        </div>
      )}
    </article>
  );
}
