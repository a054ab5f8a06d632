// The advanced filter dialog: a temporary library filter from the same grouped rules as smart
// shelves, with a live match count, and saving it as a smart shelf.
import { useMemo, useState } from "react";
import type { Book } from "../../data/records/records";
import { copyRuleGroups, newRuleGroup, ruleGroupsComplete } from "../../data/shelves/shelfRules";
import { randomId, type IdSource } from "../../data/records/clock";
import { RuleBuilder } from "../shelves/ruleBuilder";
import { advancedFilterMatcher, type AdvancedFilter } from "./advancedFilterRecord";
import { failureText } from "../../data/records/failureText";
import { Dialog } from "../../public/ui/dialog";
import { BusyLabel } from "../../public/ui/busyLabel";

export interface AdvancedFilterDialogProps {
  books: readonly Book[];
  initial?: AdvancedFilter;
  onApply(filter: AdvancedFilter | undefined): void;
  onSaveAsShelf(name: string, filter: AdvancedFilter): Promise<void>;
  onClose(): void;
  newId?: IdSource;
}

export function AdvancedFilterDialog({ books, initial, onApply, onSaveAsShelf, onClose, newId = randomId }: AdvancedFilterDialogProps) {
  const [match, setMatch] = useState(initial?.match ?? "any");
  const [groups, setGroups] = useState(() => (initial?.ruleGroups?.length ? copyRuleGroups(initial.ruleGroups) : [newRuleGroup("all", newId)]));
  const [shelfName, setShelfName] = useState("");
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState<string | undefined>();
  const [error, setError] = useState<string | undefined>();
  const complete = ruleGroupsComplete(groups);
  const matching = useMemo(() => {
    if (!complete) return 0;
    const test = advancedFilterMatcher({ match, ruleGroups: groups });
    return books.filter(test).length;
  }, [books, complete, match, groups]);

  const saveAsShelf = async () => {
    const name = shelfName.trim();
    setSaving(true);
    setError(undefined);
    try {
      await onSaveAsShelf(name, { match, ruleGroups: copyRuleGroups(groups) });
      setSaved(name);
      setShelfName("");
    } catch (failure) {
      setError(failureText(failure, "Could not save this filter as a shelf."));
    } finally {
      setSaving(false);
    }
  };

  return (
    <Dialog
      className="modal advanced-filter-modal"
      labelledBy="advanced-filter-title"
      eyebrow="Powerful when you need it"
      title="Advanced filters"
      onDismiss={onClose}
    >
      <p className="modal-intro">
        Build a temporary library filter using the same grouped Boolean rules as smart shelves. Rules inside a group can use AND or OR, and separate groups can
        also be combined with AND or OR.
      </p>
      <RuleBuilder match={match} groups={groups} onMatchChange={setMatch} onGroupsChange={setGroups} newId={newId} />
      <p className="filter-summary">
        {complete ? `${matching.toLocaleString()} of ${books.length.toLocaleString()} books match` : "Complete the rules to preview matches"}
      </p>
      <div className="modal-actions">
        <button
          type="button"
          className="primary-button"
          disabled={!complete}
          onClick={() => {
            onApply({ match, ruleGroups: copyRuleGroups(groups) });
            onClose();
          }}
        >
          Apply filter
        </button>
        <button
          type="button"
          className="secondary-button"
          onClick={() => {
            onApply(undefined);
            onClose();
          }}
        >
          Clear filter
        </button>
      </div>
      <div className="save-filter-row">
        <div>
          <strong>Save this filter</strong>
          <p>Creates a smart shelf that updates automatically.</p>
        </div>
        <input value={shelfName} placeholder="Smart shelf name" aria-label="Smart shelf name" onChange={(event) => setShelfName(event.target.value)} />
        <button type="button" className="secondary-button" disabled={!complete || !shelfName.trim() || saving} onClick={saveAsShelf}>
          <BusyLabel busy={saving} idle="Save as shelf" working="Saving…" />
        </button>
      </div>
      {saved && <p className="success-text">Saved “{saved}” as a smart shelf.</p>}
      {error && <p className="form-error">{error}</p>}
    </Dialog>
  );
}
