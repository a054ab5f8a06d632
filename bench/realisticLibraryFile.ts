// Run by bench/desktop.py: writes the generated library of bench/realisticLibrary.ts for a number of books
// to a JSON file ({ books, shelves, goals }), which the bench stores in the program's own database.
import { writeFileSync } from "node:fs";
import { realisticBooks, realisticGoals, realisticShelves } from "../web/bench/realisticLibrary";

const [count, file] = process.argv.slice(2);
writeFileSync(file, JSON.stringify({ books: realisticBooks(Number(count)), shelves: realisticShelves(), goals: realisticGoals() }));
