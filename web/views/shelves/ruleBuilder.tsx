// The grouped rule editor shared by smart shelves and the library's advanced filter; it holds no
// state of its own and reports every change of the between-groups match and of the groups.
import { Fragment, useId, type ReactNode } from "react";
import { Plus, Trash2 } from "lucide-react";
import type { ShelfRule, ShelfRuleGroup } from "../../data/records/records";
import { newRuleGroup, newShelfRule, ruleGroupsComplete } from "../../data/shelves/shelfRules";
import { randomId, type IdSource } from "../../data/records/clock";
import { RuleRow } from "./ruleRow";

export interface RuleBuilderProps {
  /** How the groups combine: "any" (OR) or "all" (AND). */
  match: string;
  groups: readonly ShelfRuleGroup[];
  onMatchChange: (match: string) => void;
  onGroupsChange: (groups: ShelfRuleGroup[]) => void;
  /** Ids for new rules and groups. */
  newId?: IdSource;
}

const joinerText = (match: string) => (match === "all" ? "AND" : "OR");

/** A labelled AND/OR choice; the options come in the order each place asks for. */
function MatchChoice({ label, value, onChange, children }: { label: string; value: string; onChange: (match: string) => void; children: ReactNode }) {
  const id = useId();
  return (
    <span className="rule-match">
      <label htmlFor={id}>{label}</label>
      <select id={id} value={value} onChange={(event) => onChange(event.target.value)}>
        {children}
      </select>
    </span>
  );
}

export function RuleBuilder({ match, groups, onMatchChange, onGroupsChange, newId = randomId }: RuleBuilderProps) {
  const complete = ruleGroupsComplete(groups);
  const replaceGroup = (index: number, group: ShelfRuleGroup) => onGroupsChange(groups.map((other, i) => (i === index ? group : other)));
  const setRules = (index: number, rules: ShelfRule[]) => replaceGroup(index, { ...groups[index], rules });

  return (
    <section className="rule-builder">
      <div className="rule-builder-header">
        <div>
          <h3>Rule groups</h3>
          <p>Combine rules inside parentheses, then combine the groups with AND or OR.</p>
        </div>
        <MatchChoice label="Between groups " value={match} onChange={onMatchChange}>
          <option value="any">OR</option>
          <option value="all">AND</option>
        </MatchChoice>
      </div>
      {!complete && <p className="form-error">Complete each rule before applying this filter.</p>}
      {groups.map((group, index) => {
        const number = index + 1;
        const rules = Array.isArray(group.rules) ? group.rules : [];
        const groupMatch = group.match === "any" ? "any" : "all";
        return (
          <Fragment key={group.id || `group-${number}`}>
            {index > 0 && <div className="rule-group-joiner">{joinerText(match)}</div>}
            <div className="rule-group" role="group" aria-label={`Group ${number}`}>
              <div className="rule-group-header">
                <span className="rule-group-badge">{number}</span>
                <strong className="rule-group-title">{`Group ${number}`}</strong>
                <MatchChoice label="Inside group " value={groupMatch} onChange={(changed) => replaceGroup(index, { ...group, match: changed })}>
                  <option value="all">AND</option>
                  <option value="any">OR</option>
                </MatchChoice>
                <button
                  type="button"
                  className="icon-button rule-group-remove"
                  title="Remove this rule group"
                  aria-label={`Remove group ${number}`}
                  disabled={groups.length <= 1}
                  onClick={() => onGroupsChange(groups.filter((_, i) => i !== index))}
                >
                  <Trash2 size={16} aria-hidden="true" />
                </button>
              </div>
              <div className="rule-list">
                {rules.map((rule, ruleIndex) => (
                  <Fragment key={rule.id || `rule-${ruleIndex}`}>
                    {ruleIndex > 0 && <div className="rule-joiner">{joinerText(groupMatch)}</div>}
                    <RuleRow
                      rule={rule}
                      onChange={(changed) =>
                        setRules(
                          index,
                          rules.map((other, i) => (i === ruleIndex ? changed : other)),
                        )
                      }
                      onRemove={() =>
                        setRules(
                          index,
                          rules.filter((_, i) => i !== ruleIndex),
                        )
                      }
                    />
                  </Fragment>
                ))}
              </div>
              <button type="button" className="secondary-button compact rule-add" onClick={() => setRules(index, [...rules, newShelfRule("status", newId)])}>
                <Plus size={16} aria-hidden="true" />
                Add rule to group
              </button>
            </div>
          </Fragment>
        );
      })}
      <button type="button" className="secondary-button rule-group-add" onClick={() => onGroupsChange([...groups, newRuleGroup("all", newId)])}>
        <Plus size={16} aria-hidden="true" />
        Add rule group
      </button>
    </section>
  );
}
