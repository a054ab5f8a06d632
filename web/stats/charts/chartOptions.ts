// The option records of the statistics' chart kinds: the settings the program chooses, everything else
// (colours included) left to the charting component's defaults. Tooltips use the component's own
// markup, which escapes names and values, so no book text is ever written into the page as HTML.
import type { BarSeriesOption, ComposeOption, GridComponentOption, LegendComponentOption, LineSeriesOption, PieSeriesOption, TooltipComponentOption } from "echarts";
import type { ChartDatum } from "../figures/statHelpers";
import type { GoalWithProgress } from "../goals/goals";

export type ChartOption = ComposeOption<
  BarSeriesOption | LineSeriesOption | PieSeriesOption | GridComponentOption | TooltipComponentOption | LegendComponentOption
>;

export type ValueFormatter = (value: number) => string;

/** A row of a two-line chart. */
export interface DualLineRow {
  name: string;
  first: number;
  second: number;
}

const names = (data: readonly ChartDatum[]) => data.map((datum) => datum.name);
const values = (data: readonly ChartDatum[]) => data.map((datum) => datum.value);

/** The tooltip's value formatter: the component hands it numbers, or arrays of them for some series. */
function tooltipValues(format: ValueFormatter): NonNullable<TooltipComponentOption["valueFormatter"]> {
  return (value) => (typeof value === "number" ? format(value) : String(value ?? ""));
}

export const percentValue: ValueFormatter = (value) => `${value}%`;
export const twoDecimals: ValueFormatter = (value) => value.toFixed(2);

export function barChart(data: readonly ChartDatum[]): ChartOption {
  return {
    tooltip: { trigger: "axis" },
    grid: { left: 42, right: 16, top: 18, bottom: 40 },
    xAxis: { type: "category", data: names(data), axisTick: { show: false }, axisLabel: { rotate: data.length > 8 ? 35 : 0 } },
    yAxis: { type: "value", minInterval: 1 },
    series: [{ type: "bar", data: values(data), barMaxWidth: 42, itemStyle: { borderRadius: [6, 6, 0, 0] } }],
  };
}

/** Ranked bars with the first item at the top. */
export function horizontalBarChart(data: readonly ChartDatum[], format?: ValueFormatter): ChartOption {
  const reversed = [...data].reverse();
  return {
    tooltip: format ? { trigger: "axis", valueFormatter: tooltipValues(format) } : { trigger: "axis" },
    grid: { left: 122, right: 24, top: 10, bottom: 24 },
    xAxis: format ? { type: "value" } : { type: "value", minInterval: 1 },
    yAxis: { type: "category", data: names(reversed), axisLabel: { width: 110, overflow: "truncate" } },
    series: [{ type: "bar", data: values(reversed), itemStyle: { borderRadius: [0, 6, 6, 0] } }],
  };
}

export function lineChart(data: readonly ChartDatum[]): ChartOption {
  return {
    tooltip: { trigger: "axis" },
    grid: { left: 52, right: 20, top: 22, bottom: 34 },
    xAxis: { type: "category", boundaryGap: false, data: names(data) },
    yAxis: { type: "value" },
    series: [{ type: "line", smooth: true, symbolSize: 7, areaStyle: { opacity: 0.08 }, data: values(data) }],
  };
}

export function dualLineChart(rows: readonly DualLineRow[], firstLabel: string, secondLabel: string): ChartOption {
  return {
    tooltip: { trigger: "axis" },
    legend: { bottom: 0 },
    grid: { left: 45, right: 20, top: 18, bottom: 50 },
    xAxis: { type: "category", boundaryGap: false, data: rows.map((row) => row.name) },
    yAxis: { type: "value", minInterval: 1 },
    series: [
      { type: "line", name: firstLabel, smooth: true, data: rows.map((row) => row.first) },
      { type: "line", name: secondLabel, smooth: true, data: rows.map((row) => row.second) },
    ],
  };
}

export function donutChart(data: readonly ChartDatum[]): ChartOption {
  return {
    tooltip: { trigger: "item" },
    series: [
      {
        type: "pie",
        radius: ["52%", "76%"],
        avoidLabelOverlap: true,
        itemStyle: { borderRadius: 8, borderColor: "#fffdf7", borderWidth: 3 },
        label: { color: "#4c4a43" },
        data: data.map(({ name, value }) => ({ name, value })),
      },
    ],
  };
}

/** Each goal's rounded percentage, highest first (ties in goal order), the first twelve. */
export function goalCompletionData(goals: readonly GoalWithProgress[]): ChartDatum[] {
  return goals
    .map(({ goal, progress }) => ({ name: String(goal.name ?? ""), value: Math.round(progress.percent) }))
    .sort((a, b) => b.value - a.value)
    .slice(0, 12);
}

export const goalCompletionChart = (goals: readonly GoalWithProgress[]): ChartOption =>
  horizontalBarChart(goalCompletionData(goals), percentValue);
