import { expect, test } from "vitest";
import { barChart, goalCompletionData, horizontalBarChart, percentValue } from "./chartOptions";
import { makeGoal } from "../../test/fixtures";
import type { GoalProgress } from "../goals/goals";

const years = (n: number) => Array.from({ length: n }, (_, i) => ({ name: String(2000 + i), value: i }));

test.each([
  [8, 0],
  [9, 35],
])("with %d categories the bar labels are turned %d°", (count, rotate) => {
  const option = barChart(years(count)) as { xAxis: { axisLabel: { rotate: number } } };
  expect(option.xAxis.axisLabel.rotate).toBe(rotate);
});

test("ranked bars draw the first item at the top and format only the tooltip values", () => {
  const option = horizontalBarChart([{ name: "First", value: 3 }, { name: "Second", value: 1 }], percentValue) as {
    yAxis: { data: string[] };
    xAxis: { minInterval?: number };
    tooltip: { valueFormatter: (value: number) => string };
  };
  expect(option.yAxis.data).toEqual(["Second", "First"]);
  expect(option.xAxis.minInterval).toBeUndefined();
  expect(option.tooltip.valueFormatter(42)).toBe("42%");
});

test("goal completion lists rounded percentages, highest first, ties in goal order, at most twelve", () => {
  const progress = (percent: number) => ({ percent }) as GoalProgress;
  const goals = Array.from({ length: 14 }, (_, i) => ({ goal: makeGoal({ id: `g${i}`, name: `G${i}` }), progress: progress(i === 13 ? 99.6 : 10.4) }));
  const data = goalCompletionData(goals);
  expect(data).toHaveLength(12);
  expect(data[0]).toEqual({ name: "G13", value: 100 });
  expect(data.slice(1, 3).map((d) => d.name)).toEqual(["G0", "G1"]);
});
