// A button's label that reads otherwise while its action runs, as a save's "Saving…" does. Both readings
// hold the same place, so the change is drawn within the button's own box: a label of new text would lay
// out its dialog again, and the window, drawing without the GPU, would repaint the whole dialog for it.

export interface BusyLabelProps {
  busy: boolean;
  /** The reading while nothing runs. */
  idle: string;
  /** The reading while the action runs. */
  working: string;
}

export function BusyLabel({ busy, idle, working }: BusyLabelProps) {
  return (
    <span className="busy-label">
      <span aria-hidden={busy || undefined}>{idle}</span>
      <span aria-hidden={busy ? undefined : true}>{working}</span>
    </span>
  );
}
