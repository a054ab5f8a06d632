// One labelled form field: the label tied to its control, the control, and an optional hint and
// error message below it.
import { useId, type ReactNode } from "react";

export interface FieldProps {
  label: string;
  hint?: string;
  /** Why the control's value is refused, shown beside it; the control names it as its description. */
  error?: string;
  /** Spans the whole row of a field grid. */
  wide?: boolean;
  /** The control's id; one is made when the form does not name it. */
  id?: string;
  /** The control, or a function that builds it from the field's id. */
  children: ReactNode | ((id: string) => ReactNode);
}

/** The ids a control of the field names as its description: its hint and its error, when shown. */
export function fieldDescription(id: string, { hint, error }: { hint?: string; error?: string }): string | undefined {
  const ids = [hint ? `${id}-hint` : "", error ? `${id}-error` : ""].filter((part) => part !== "");
  return ids.length > 0 ? ids.join(" ") : undefined;
}

export function Field({ label, hint, error, wide, id, children }: FieldProps) {
  const madeId = useId();
  const controlId = id ?? madeId;
  return (
    <div className={wide ? "field wide" : "field"}>
      <label htmlFor={controlId}>{label}</label>
      {typeof children === "function" ? children(controlId) : children}
      {hint && (
        <small className="field-hint" id={`${controlId}-hint`}>
          {hint}
        </small>
      )}
      {error && (
        <small className="field-error" id={`${controlId}-error`} role="alert">
          {error}
        </small>
      )}
    </div>
  );
}
