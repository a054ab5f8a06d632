// The book editor's keyboard rule for Enter: which key presses submit the form.

const singleLineTypes = new Set(["text", "search", "url", "email", "tel", "number", "date", "password"]);

/**
 * Enter in a single-line field submits the editor. A control with an Enter action of its own (the
 * lookup query box, the new-shelf box) runs it and calls `preventDefault`, which keeps the form from
 * submitting; text areas, tick boxes, choices and buttons keep their usual Enter.
 */
export function enterSubmitsForm(event: { key: string; target: EventTarget | null; defaultPrevented: boolean; isComposing?: boolean }): boolean {
  if (event.key !== "Enter" || event.defaultPrevented || event.isComposing) return false;
  const target = event.target;
  return target instanceof HTMLInputElement && singleLineTypes.has(target.type);
}
