import { expect, test } from "vitest";
import { dayNumber } from "../../data/records/calendarDates";
import { plainTextOrder } from "../../data/records/records";
import { DateTexts } from "./dateTexts";

test("each date text is numbered once, with its day, year and month, and all are kept in text order", () => {
  const dates = new DateTexts();
  // Inside and outside 1900–2099, written other ways, unreadable.
  const batches = [
    ["2024-03-05", "1899-12-31", "2100-01-01", "2024-03-05"],
    ["1900-01-01", "2099-12-31", " 2024-03-05", "2024-3-5", "soon", "0999-01-01"],
    ["2023-02-29", "2024-02-29", "1000-01-01", "9999-12-31", "2024-03-04"],
  ];
  const texts: string[] = [];
  for (const batch of batches) {
    for (const text of batch) {
      const id = dates.idOf(text);
      if (!texts.includes(text)) texts.push(text);
      expect([text, dates.texts[id], dates.dayOf(id)]).toEqual([text, text, dayNumber(text) ?? NaN]);
    }
    expect(dates.ascending().map((id) => dates.texts[id])).toEqual([...texts].sort(plainTextOrder));
  }
  expect(dates.size).toBe(texts.length);
  const id = dates.idOf(" 2024-03-05");
  expect([dates.yearOf(id), dates.monthOf(id), dates.monthOf(dates.idOf("soon")), dates.yearOf(dates.idOf("soon"))]).toEqual([2024, 3, 0, -1]);
});
