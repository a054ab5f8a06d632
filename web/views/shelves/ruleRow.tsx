// One editable smart rule: its field, operator and value control; it holds no state of its own.
import { X } from "lucide-react";
import { bookConditions, bookFormats, statusLabels, statusValues, type ShelfRule } from "../../data/records/records";
import { patchRule, ruleFieldDefinition, ruleFieldDefinitions, ruleOperatorsFor } from "../../data/shelves/shelfRules";

export interface RuleRowProps {
  rule: ShelfRule;
  /** Receives the whole changed rule. */
  onChange: (rule: ShelfRule) => void;
  onRemove: () => void;
}

interface ChoiceProps {
  className: string;
  label: string;
  value: string;
  choices: readonly { value: string; label: string }[];
  onChange: (value: string) => void;
}

/** A choice that shows a stored value outside its list as it is, rather than as the first entry. */
function Choice({ className, label, value, choices, onChange }: ChoiceProps) {
  const listed = choices.some((choice) => choice.value === value);
  return (
    <select className={className} aria-label={label} value={value} onChange={(event) => onChange(event.target.value)}>
      {!listed && <option value={value}>{value}</option>}
      {choices.map((choice) => (
        <option key={choice.value} value={choice.value}>
          {choice.label}
        </option>
      ))}
    </select>
  );
}

const ChoiceValue = (props: Omit<ChoiceProps, "className" | "label">) => <Choice className="rule-value" label="Value" {...props} />;

const statusChoices = statusValues.map((value) => ({ value, label: statusLabels[value] }));
const asChoices = (names: readonly string[]) => names.map((name) => ({ value: name, label: name }));
const formatChoices = asChoices(bookFormats);
const conditionChoices = asChoices(bookConditions);

function RuleValue({ rule, onValue }: { rule: ShelfRule; onValue: (value: string) => void }) {
  const value = typeof rule.value === "string" ? rule.value : String(rule.value ?? "");
  switch (ruleFieldDefinition(rule.field)?.kind) {
    case "boolean":
      return <span className="rule-value rule-value-note">Automatically evaluated</span>;
    case "status":
      return <ChoiceValue value={value} choices={statusChoices} onChange={onValue} />;
    case "format":
      return <ChoiceValue value={value} choices={formatChoices} onChange={onValue} />;
    case "condition":
      return <ChoiceValue value={value} choices={conditionChoices} onChange={onValue} />;
    case "number":
      return (
        <input
          className="rule-value"
          aria-label="Value"
          type="number"
          step={rule.field === "rating" ? 0.5 : 1}
          placeholder="Value"
          value={value}
          onChange={(event) => onValue(event.target.value)}
        />
      );
    case "date":
      return <input className="rule-value" aria-label="Value" type="date" value={value} onChange={(event) => onValue(event.target.value)} />;
    default:
      return <input className="rule-value" aria-label="Value" type="text" placeholder="Text" value={value} onChange={(event) => onValue(event.target.value)} />;
  }
}

const fieldChoices = ruleFieldDefinitions.map((definition) => ({ value: definition.field, label: definition.label }));

export function RuleRow({ rule, onChange, onRemove }: RuleRowProps) {
  const change = (patch: Partial<ShelfRule>) => onChange(patchRule(rule, patch));
  return (
    <div className="rule-row">
      <Choice className="rule-field" label="Field" value={String(rule.field)} choices={fieldChoices} onChange={(field) => change({ field })} />
      <Choice
        className="rule-operator"
        label="Operator"
        value={String(rule.operator)}
        choices={ruleOperatorsFor(rule.field)}
        onChange={(operator) => change({ operator })}
      />
      <RuleValue rule={rule} onValue={(value) => change({ value })} />
      <button type="button" className="icon-button rule-remove" aria-label="Remove rule" title="Remove rule" onClick={onRemove}>
        <X size={16} aria-hidden="true" />
      </button>
    </div>
  );
}
