// One labelled form field: the label tied to its control, the control, and an optional hint below it.
import { useId, type ReactNode } from "react";

export interface FieldProps {
  label: string;
  hint?: string;
  /** Spans the whole row of a field grid. */
  wide?: boolean;
  /** The control's id; one is made when the form does not name it. */
  id?: string;
  /** The control, or a function that builds it from the field's id. */
  children: ReactNode | ((id: string) => ReactNode);
}

export function Field({ label, hint, wide, id, children }: FieldProps) {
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
    </div>
  );
}
