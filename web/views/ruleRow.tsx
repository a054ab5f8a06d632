// One editable smart rule: its field, operator and value control; it holds no state of its own.
import { X } from "lucide-react";
import { bookConditions, bookFormats, statusLabels, statusValues, type ShelfRule } from "../data/records";
import { patchRule, ruleFieldDefinition, ruleFieldDefinitions, ruleOperatorsFor } from "../data/shelfRules";

export interface RuleRowProps {
  rule: ShelfRule;
  /** Receives the whole changed rule. */
  onChange: (rule: ShelfRule) => void;
  onRemove: () => void;
}

function ChoiceValue({ value, choices, onChange }: {
  value: string;
  choices: readonly { value: string; label: string }[];
  onChange: (value: string) => void;
}) {
  return (
    <select className="rule-value" aria-label="Value" value={value} onChange={(event) => onChange(event.target.value)}>
      {choices.map((choice) => (
        <option key={choice.value} value={choice.value}>
          {choice.label}
        </option>
      ))}
    </select>
  );
}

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
      return (
        <input className="rule-value" aria-label="Value" type="date" value={value} onChange={(event) => onValue(event.target.value)} />
      );
    default:
      return (
        <input
          className="rule-value"
          aria-label="Value"
          type="text"
          placeholder="Text"
          value={value}
          onChange={(event) => onValue(event.target.value)}
        />
      );
  }
}

export function RuleRow({ rule, onChange, onRemove }: RuleRowProps) {
  const known = ruleFieldDefinition(rule.field) !== undefined;
  const operators = ruleOperatorsFor(rule.field);
  const knownOperator = operators.some((operator) => operator.value === rule.operator);
  const change = (patch: Partial<ShelfRule>) => onChange(patchRule(rule, patch));
  return (
    <div className="rule-row">
      <select className="rule-field" aria-label="Field" value={rule.field} onChange={(event) => change({ field: event.target.value })}>
        {/* A stored rule may name a field or operator this version does not offer; show it rather than a wrong one. */}
        {!known && <option value={rule.field}>{String(rule.field)}</option>}
        {ruleFieldDefinitions.map((definition) => (
          <option key={definition.field} value={definition.field}>
            {definition.label}
          </option>
        ))}
      </select>
      <select
        className="rule-operator"
        aria-label="Operator"
        value={rule.operator}
        onChange={(event) => change({ operator: event.target.value })}
      >
        {!knownOperator && <option value={rule.operator}>{String(rule.operator)}</option>}
        {operators.map((operator) => (
          <option key={operator.value} value={operator.value}>
            {operator.label}
          </option>
        ))}
      </select>
      <RuleValue rule={rule} onValue={(value) => change({ value })} />
      <button type="button" className="icon-button rule-remove" aria-label="Remove rule" title="Remove rule" onClick={onRemove}>
        <X size={16} aria-hidden="true" />
      </button>
    </div>
  );
}
