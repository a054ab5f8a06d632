// The add/edit dialog of a reading goal: name, metric, target and period, handed to `onSave` whole.
import { useState } from "react";
import { Target } from "lucide-react";
import { localYear } from "../../data/records/calendarDates";
import { nowIso, randomId, systemClock, type Clock, type IdSource } from "../../data/records/clock";
import { goalMetricLabels, type Goal } from "../../data/records/records";
import { Dialog } from "../../public/ui/dialog";
import { Field } from "../../public/ui/field";
import { BusyLabel } from "../../public/ui/busyLabel";

export interface GoalEditorProps {
  goal?: Goal;
  onSave(goal: Goal): Promise<void>;
  onClose(): void;
  clock?: Clock;
  newId?: IdSource;
}

export interface GoalForm {
  name: string;
  metric: string;
  target: string;
  startDate: string;
  endDate: string;
}

export function initialGoalForm(goal: Goal | undefined, year: number): GoalForm {
  if (goal) {
    return { name: goal.name, metric: goal.metric, target: String(goal.target), startDate: goal.startDate, endDate: goal.endDate };
  }
  const y = String(year).padStart(4, "0");
  return { name: `${year} reading goal`, metric: "books", target: "30", startDate: `${y}-01-01`, endDate: `${y}-12-31` };
}

export function goalFormValid(form: GoalForm): boolean {
  const target = Number(form.target);
  return (
    form.name.trim() !== "" &&
    form.target.trim() !== "" &&
    Number.isFinite(target) &&
    target > 0 &&
    form.startDate !== "" &&
    form.endDate !== "" &&
    form.startDate <= form.endDate
  );
}

/** The record a valid form saves: one timestamp for both stamps of a new goal. */
export function goalFromForm(form: GoalForm, goal: Goal | undefined, now: string, newId: IdSource): Goal {
  return {
    ...(goal ?? {}),
    id: goal?.id ?? newId(),
    name: form.name.trim(),
    metric: form.metric,
    target: Math.max(1, Math.round(Number(form.target))),
    startDate: form.startDate,
    endDate: form.endDate,
    createdAt: goal?.createdAt ?? now,
    updatedAt: now,
  };
}

const metricChoices = Object.entries(goalMetricLabels);

export function GoalEditor({ goal, onSave, onClose, clock = systemClock, newId = randomId }: GoalEditorProps) {
  const [form, setForm] = useState(() => initialGoalForm(goal, localYear(clock)));
  const [saving, setSaving] = useState(false);
  const set = (field: keyof GoalForm) => (event: { target: { value: string } }) => setForm((current) => ({ ...current, [field]: event.target.value }));

  const save = async () => {
    if (!goalFormValid(form) || saving) return;
    setSaving(true);
    try {
      await onSave(goalFromForm(form, goal, nowIso(clock), newId));
    } catch {
      // The dialog stays open with its values; the store's failure has no message here.
    } finally {
      setSaving(false);
    }
  };

  return (
    <Dialog
      className="modal goal-editor-modal"
      labelledBy="goal-editor-title"
      eyebrow="Statistics"
      title={goal ? "Edit reading goal" : "Add reading goal"}
      onDismiss={onClose}
    >
      {/* The form's own rules decide; the browser's step check would refuse a target such as 2.5, which is saved rounded. */}
      <form
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        <div className="form-grid">
          <Field label="Goal name" wide>
            {(id) => <input id={id} value={form.name} onChange={set("name")} />}
          </Field>
          <Field label="Track">
            {(id) => (
              <select id={id} value={form.metric} onChange={set("metric")}>
                {metricChoices.map(([metric, label]) => (
                  <option key={metric} value={metric}>
                    {label}
                  </option>
                ))}
              </select>
            )}
          </Field>
          <Field label="Target">{(id) => <input id={id} type="number" min={1} step={1} value={form.target} onChange={set("target")} />}</Field>
          <Field label="Start date">{(id) => <input id={id} type="date" value={form.startDate} onChange={set("startDate")} />}</Field>
          <Field label="End date">{(id) => <input id={id} type="date" value={form.endDate} onChange={set("endDate")} />}</Field>
        </div>
        <p className="note">
          Progress is calculated from dated Leafmark reading history. Books marked Read without a completion date still count in library totals, but cannot be
          placed inside a dated goal. Changing a goal never changes any book records.
        </p>
        <div className="modal-actions">
          <button type="button" className="secondary-button" onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="primary-button" disabled={!goalFormValid(form) || saving}>
            <Target size={16} aria-hidden="true" />
            <BusyLabel busy={saving} idle="Save goal" working="Saving…" />
          </button>
        </div>
      </form>
    </Dialog>
  );
}
