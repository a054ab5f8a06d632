// @vitest-environment jsdom
import { describe, expect, test } from "vitest";
import { useState } from "react";
import { fireEvent, render, screen, within } from "@testing-library/react";
import { RuleBuilder } from "./ruleBuilder";
import type { ShelfRuleGroup } from "../../data/records/records";

let latest: { match: string; groups: ShelfRuleGroup[] } = { match: "", groups: [] };

/** The editor is stateless; this holder plays the dialog that owns its match and groups. */
function Holder({ initial }: { initial: ShelfRuleGroup[] }) {
  const [match, setMatch] = useState("any");
  const [groups, setGroups] = useState(initial);
  latest = { match, groups };
  let n = 0;
  return <RuleBuilder match={match} groups={groups} onMatchChange={setMatch} onGroupsChange={setGroups} newId={() => `new-${++n}`} />;
}

const oneGroup = (): ShelfRuleGroup[] => [{ id: "g1", match: "all", rules: [{ id: "r1", field: "status", operator: "equals", value: "read" }] }];

describe("rule builder", () => {
  test("adds groups and rules with joiners that follow each match", () => {
    render(<Holder initial={oneGroup()} />);
    expect(screen.getByRole("button", { name: "Remove group 1" })).toHaveProperty("disabled", true);

    fireEvent.click(screen.getByRole("button", { name: "Add rule group" }));
    expect(screen.getByRole("group", { name: "Group 2" })).toBeTruthy();
    expect(document.querySelector(".rule-group-joiner")?.textContent).toBe("OR");
    fireEvent.change(screen.getByLabelText("Between groups"), { target: { value: "all" } });
    expect(document.querySelector(".rule-group-joiner")?.textContent).toBe("AND");
    expect(latest.match).toBe("all");

    const first = screen.getByRole("group", { name: "Group 1" });
    fireEvent.click(within(first).getByRole("button", { name: "Add rule to group" }));
    expect(within(first).getByText("AND", { selector: ".rule-joiner" })).toBeTruthy();
    fireEvent.change(within(first).getByLabelText("Inside group"), { target: { value: "any" } });
    expect(within(first).getByText("OR", { selector: ".rule-joiner" })).toBeTruthy();
    expect(latest.groups[0].match).toBe("any");
    expect(latest.groups[0].rules[1]).toEqual({ id: "new-1", field: "status", operator: "equals", value: "read" });

    fireEvent.click(screen.getByRole("button", { name: "Remove group 1" }));
    expect(latest.groups).toHaveLength(1);
    expect(screen.getByRole("button", { name: "Remove group 1" })).toHaveProperty("disabled", true);
  });

  test("removing the last rule leaves the group empty and the rules incomplete", () => {
    render(<Holder initial={oneGroup()} />);
    expect(screen.queryByText("Complete each rule before applying this filter.")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Remove rule" }));
    expect(latest.groups).toEqual([{ id: "g1", match: "all", rules: [] }]);
    expect(screen.getByText("Complete each rule before applying this filter.")).toBeTruthy();
  });

  test.each<[string, string, (row: HTMLElement) => void]>([
    ["owned", "is_true", (row) => expect(within(row).getByText("Automatically evaluated")).toBeTruthy()],
    ["rating", "equals", (row) => expect(within(row).getByPlaceholderText("Value").getAttribute("step")).toBe("0.5")],
    ["pages", "equals", (row) => expect(within(row).getByPlaceholderText("Value").getAttribute("step")).toBe("1")],
    ["lastRead", "equals", (row) => expect(within(row).getByLabelText("Value").getAttribute("type")).toBe("date")],
    ["genre", "equals", (row) => expect(within(row).getByPlaceholderText("Text")).toBeTruthy()],
    ["format", "equals", (row) => expect((within(row).getByLabelText("Value") as HTMLSelectElement).value).toBe("Paperback")],
    ["condition", "equals", (row) => expect((within(row).getByLabelText("Value") as HTMLSelectElement).value).toBe("Good")],
  ])("choosing the field %s resets the operator to %s and shows its value control", (field, operator, check) => {
    render(<Holder initial={[{ id: "g1", match: "all", rules: [{ id: "r1", field: "title", operator: "not_contains", value: "x" }] }]} />);
    fireEvent.change(screen.getByLabelText("Field"), { target: { value: field } });
    expect(latest.groups[0].rules[0]).toMatchObject({ id: "r1", field, operator });
    check(document.querySelector(".rule-row") as HTMLElement);
  });

  test("the operator choice offers the field's operators and keeps the value", () => {
    render(<Holder initial={[{ id: "g1", match: "all", rules: [{ id: "r1", field: "owned", operator: "is_true", value: "" }] }]} />);
    const operator = screen.getByLabelText("Operator") as HTMLSelectElement;
    expect([...operator.options].map((o) => o.textContent)).toEqual(["is owned", "is not owned"]);
    fireEvent.change(operator, { target: { value: "is_false" } });
    expect(latest.groups[0].rules[0]).toEqual({ id: "r1", field: "owned", operator: "is_false", value: "" });
  });

  test("a stored rule outside the vocabulary is shown as it is, not as the first choice", () => {
    render(<Holder initial={[{ id: "g1", match: "all", rules: [{ id: "r1", field: "publisher", operator: "like", value: "x" }] }]} />);
    expect((screen.getByLabelText("Field") as HTMLSelectElement).value).toBe("publisher");
    expect((screen.getByLabelText("Operator") as HTMLSelectElement).value).toBe("like");
  });
});
