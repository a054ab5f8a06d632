// The option records of the statistics' chart kinds: the settings the program chooses, everything else
// (colours included) left to the charting component's defaults. Tooltips use the component's own
// markup, which escapes names and values, so no book text is ever written into the page as HTML.
import type {
  BarSeriesOption,
  ComposeOption,
  GridComponentOption,
  LegendComponentOption,
  LineSeriesOption,
  PieSeriesOption,
  TooltipComponentOption,
} from "echarts";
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
    // The plot leaves the labels the room they need, so none is cut at the chart's edge.
    grid: { left: 8, right: 16, top: 18, bottom: 8, containLabel: true },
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
    grid: { left: 8, right: 24, top: 10, bottom: 8, containLabel: true },
    xAxis: format ? { type: "value" } : { type: "value", minInterval: 1 },
    // A name longer than the label column wraps onto a second line instead of losing its end.
    yAxis: { type: "category", data: names(reversed), axisLabel: { width: 150, overflow: "break", lineHeight: 13 } },
    series: [{ type: "bar", data: values(reversed), itemStyle: { borderRadius: [0, 6, 6, 0] } }],
  };
}

export function lineChart(data: readonly ChartDatum[]): ChartOption {
  return {
    tooltip: { trigger: "axis" },
    grid: { left: 8, right: 20, top: 22, bottom: 8, containLabel: true },
    xAxis: { type: "category", boundaryGap: false, data: names(data) },
    yAxis: { type: "value" },
    series: [{ type: "line", smooth: true, symbolSize: 7, areaStyle: { opacity: 0.08 }, data: values(data) }],
  };
}

export function dualLineChart(rows: readonly DualLineRow[], firstLabel: string, secondLabel: string): ChartOption {
  return {
    tooltip: { trigger: "axis" },
    legend: { bottom: 0 },
    grid: { left: 8, right: 20, top: 18, bottom: 36, containLabel: true },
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
        label: { color: "#4c4a43", overflow: "break", lineHeight: 14 },
        data: data.map(({ name, value }) => ({ name, value })),
      },
    ],
    // On a phone-sized chart the labels go to the chart's edges, where a name has the most room to wrap by words.
    media: [
      {
        query: { maxWidth: 380 },
        option: { series: [{ label: { alignTo: "edge", edgeDistance: 6, fontSize: 10, lineHeight: 12 }, labelLine: { length: 10, length2: 0 } }] },
      },
    ],
  };
}

/** How many ranked rows a chart lists (its category axis along the side), so its block can give each room. */
export function rankedRows(option: ChartOption): number {
  const axis = Array.isArray(option.yAxis) ? option.yAxis[0] : option.yAxis;
  const data = axis && axis.type === "category" && "data" in axis ? axis.data : undefined;
  return Array.isArray(data) ? data.length : 0;
}

/** A chart with nothing to show: no series holds a value other than 0. */
export function isEmptyChart(option: ChartOption): boolean {
  const series = Array.isArray(option.series) ? option.series : option.series ? [option.series] : [];
  return series.every((entry) =>
    (Array.isArray(entry.data) ? entry.data : []).every((item: unknown) => {
      const value = typeof item === "object" && item !== null && "value" in item ? (item as { value: unknown }).value : item;
      return typeof value !== "number" || !Number.isFinite(value) || value === 0;
    }),
  );
}

/** Each goal's rounded percentage, highest first (ties in goal order), the first twelve. */
export function goalCompletionData(goals: readonly GoalWithProgress[]): ChartDatum[] {
  return goals
    .map(({ goal, progress }) => ({ name: String(goal.name ?? ""), value: Math.round(progress.percent) }))
    .sort((a, b) => b.value - a.value)
    .slice(0, 12);
}

export const goalCompletionChart = (goals: readonly GoalWithProgress[]): ChartOption => horizontalBarChart(goalCompletionData(goals), percentValue);
