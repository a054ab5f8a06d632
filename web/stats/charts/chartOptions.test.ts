import { expect, test } from "vitest";
import { barChart, donutChart, dualLineChart, goalCompletionData, horizontalBarChart, isEmptyChart, lineChart, percentValue, rankedRows } from "./chartOptions";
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
  const option = horizontalBarChart(
    [
      { name: "First", value: 3 },
      { name: "Second", value: 1 },
    ],
    percentValue,
  ) as {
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

test.each([
  ["bars without data", barChart([]), true],
  ["bars of zeros", barChart([{ name: "2024", value: 0 }]), true],
  ["a donut without slices", donutChart([]), true],
  ["two lines of zeros", dualLineChart([{ name: "2024", first: 0, second: 0 }], "Added", "Read"), true],
  [
    "a line with one value",
    lineChart([
      { name: "Jan", value: 0 },
      { name: "Feb", value: 12 },
    ]),
    false,
  ],
  ["a donut with one slice", donutChart([{ name: "Read", value: 1 }]), false],
  ["ranked bars", horizontalBarChart([{ name: "Le Guin", value: 2 }]), false],
])("%s: empty is %s", (_, option, empty) => {
  expect(isEmptyChart(option)).toBe(empty);
});

test("ranked names wrap instead of being cut, and every plot leaves its labels the room they need", () => {
  const ranked = horizontalBarChart([{ name: "Gabriel García Márquez", value: 3 }]) as {
    yAxis: { axisLabel: { overflow: string } };
    grid: { containLabel: boolean };
  };
  expect(ranked.yAxis.axisLabel.overflow).toBe("break");
  for (const option of [ranked, barChart(years(3)), lineChart(years(3)), dualLineChart([], "Added", "Read")]) {
    expect((option as { grid: { containLabel: boolean } }).grid.containLabel).toBe(true);
  }
  const donut = donutChart([{ name: "Want to Read", value: 3 }]) as { series: { label: { overflow: string } }[] };
  expect(donut.series[0].label.overflow).toBe("break");
});

test("a ranked chart counts its rows so its block can grow with them; other kinds count none", () => {
  expect(rankedRows(horizontalBarChart(years(15)))).toBe(15);
  expect(rankedRows(barChart(years(15)))).toBe(0);
  expect(rankedRows(donutChart(years(3)))).toBe(0);
});
