// Whether a read barcode or a typed code is a book ISBN. Codes are reduced with `normalizeIsbn` first.

/**
 * A 13-digit code is a book ISBN by its "978" or "979" prefix alone (its check digit is not tested);
 * a 10-character code by its weighted sum (10 down to 1, "X" worth 10) being divisible by 11.
 */
export function isBookIsbn(code: string): boolean {
  if (code.length === 13) return /^97[89]\d{10}$/.test(code);
  if (code.length !== 10 || !/^\d{9}[\dX]$/.test(code)) return false;
  let sum = 0;
  for (let index = 0; index < 10; index += 1) {
    const value = code[index] === "X" ? 10 : Number(code[index]);
    sum += value * (10 - index);
  }
  return sum % 11 === 0;
}
