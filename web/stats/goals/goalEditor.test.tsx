// @vitest-environment jsdom
import { describe, expect, test, vi } from "vitest";
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { GoalEditor } from "./goalEditor";
import { GoalCard } from "./goalCard";
import { buildGoalProgress } from "./goals";
import { makeBook, makeGoal } from "../../test/fixtures";
import type { Goal } from "../../data/records/records";

const NOW = "2024-07-01T12:00:00.000Z";
const clock = () => new Date(NOW);
const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const saveButton = () => screen.getByRole("button", { name: /Save goal|Saving…/ }) as HTMLButtonElement;

describe("GoalEditor", () => {
  test("a new goal starts as this year's book goal and saves the rounded target with one timestamp", async () => {
    const onSave = vi.fn(async (_goal: Goal) => undefined);
    render(<GoalEditor onSave={onSave} onClose={() => undefined} clock={clock} newId={() => "new-id"} />);
    expect(screen.getByText("Add reading goal")).toBeTruthy();
    expect(field("Goal name").value).toBe(`${clock().getFullYear()} reading goal`);
    expect((screen.getByLabelText("Track") as HTMLSelectElement).value).toBe("books");
    expect(field("Target").value).toBe("30");
    fireEvent.change(field("Goal name"), { target: { value: "  Summer pages  " } });
    fireEvent.change(screen.getByLabelText("Track"), { target: { value: "pages" } });
    fireEvent.change(field("Target"), { target: { value: "2.5" } });
    fireEvent.click(saveButton());
    await waitFor(() => expect(onSave).toHaveBeenCalledTimes(1));
    expect(onSave.mock.calls[0][0]).toEqual({
      id: "new-id",
      name: "Summer pages",
      metric: "pages",
      target: 3,
      startDate: `${clock().getFullYear()}-01-01`,
      endDate: `${clock().getFullYear()}-12-31`,
      createdAt: NOW,
      updatedAt: NOW,
    });
  });

  test.each([
    ["a blank name", "Goal name", "   "],
    ["a target of 0", "Target", "0"],
    ["a start after the end", "Start date", "2025-01-01"],
    ["no end date", "End date", ""],
  ])("%s keeps saving disabled", (_name, label, value) => {
    render(
      <GoalEditor goal={makeGoal({ startDate: "2024-01-01", endDate: "2024-12-31" })} onSave={async () => undefined} onClose={() => undefined} clock={clock} />,
    );
    expect(saveButton().disabled).toBe(false);
    fireEvent.change(field(label), { target: { value } });
    expect(saveButton().disabled).toBe(true);
  });

  test("editing keeps id and creation time; a failed save stays open with its values and can be retried", async () => {
    const goal = makeGoal({ id: "g1", name: "Old", target: 10, createdAt: "2024-01-01T00:00:00.000Z" });
    const onSave = vi.fn(async (_goal: Goal) => {
      throw new Error("disk full");
    });
    const onClose = vi.fn();
    render(<GoalEditor goal={goal} onSave={onSave} onClose={onClose} clock={clock} />);
    expect(screen.getByText("Edit reading goal")).toBeTruthy();
    fireEvent.change(field("Target"), { target: { value: "0.4" } });
    fireEvent.click(saveButton());
    await waitFor(() => expect(saveButton().disabled).toBe(false));
    expect(onSave.mock.calls[0][0]).toMatchObject({ id: "g1", target: 1, createdAt: "2024-01-01T00:00:00.000Z", updatedAt: NOW });
    expect(field("Target").value).toBe("0.4");
    expect(onClose).not.toHaveBeenCalled();
  });

  test("the backdrop, the close button and Cancel close it", () => {
    const onClose = vi.fn();
    const { container } = render(<GoalEditor onSave={async () => undefined} onClose={onClose} clock={clock} />);
    fireEvent.mouseDown(container.querySelector(".modal-backdrop")!);
    fireEvent.click(screen.getByLabelText("Close"));
    fireEvent.click(screen.getByText("Cancel"));
    fireEvent.mouseDown(screen.getByRole("dialog"));
    expect(onClose).toHaveBeenCalledTimes(3);
  });
});

describe("GoalCard", () => {
  const goal = makeGoal({ name: "Year", target: 24, startDate: "2024-01-01", endDate: "2024-12-31" });
  const books = Array.from({ length: 13 }, (_, i) =>
    makeBook({ id: `b${i}`, readingSessions: [{ id: `s${i}`, finishedAt: "2024-03-03", createdAt: "", updatedAt: "" }] }),
  );
  const renderCard = (today: string, card = goal, confirm: (question: string) => boolean = () => true) => {
    const onDelete = vi.fn();
    const view = render(
      <GoalCard goal={card} progress={buildGoalProgress(card, books, today)} today={today} onEdit={() => undefined} onDelete={onDelete} confirm={confirm} />,
    );
    return { onDelete, text: view.container.textContent ?? "" };
  };

  test.each([
    ["2024-07-01", ["54%", "11 to go", "On pace", "184 days left · 50% of goal period elapsed", "Projected finish: 26"]],
    ["2024-12-31", ["1 day left", "Behind pace"]],
    ["2025-01-02", ["Goal period ended"]],
  ])("on %s it reads %j", (today, texts) => {
    const { text } = renderCard(today);
    for (const part of texts) expect(text).toContain(part);
  });

  test("an upcoming goal shows its start and no pace row", () => {
    const { text } = renderCard("2023-12-01");
    expect(text).toMatch(/Starts \D+ 1/);
    expect(text).not.toContain("pace");
  });

  test.each([
    [true, 1],
    [false, 0],
  ])("deleting asks first; answering %s deletes %d times", (answer, deletions) => {
    const asked: string[] = [];
    const { onDelete } = renderCard("2024-07-01", goal, (question: string) => asked.push(question) > 0 && answer);
    fireEvent.click(screen.getByLabelText("Delete goal"));
    expect(asked).toEqual(["Delete the goal “Year”? Your reading history will not be changed."]);
    expect(onDelete).toHaveBeenCalledTimes(deletions);
  });
});
