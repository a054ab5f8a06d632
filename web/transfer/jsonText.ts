// Reading a chosen file's text as JSON: text the parser refuses fails in words, not with the parser's own.
export const notJsonMessage = "This file is not valid JSON.";

export function parseJsonText(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    throw new Error(notJsonMessage);
  }
}
