// The root view's flow that reads a chosen Goodreads or LibraryThing file and makes its plan the
// pending one, which opens the import preview.
import type { LibraryRepository } from "../../data/store/libraryRepository";
import type { ChosenFile, ImportSource, ReaderSources } from "./importBatch";
import { parseGoodreadsCsv } from "./goodreadsCsv";
import { parseLibraryThingJson } from "./libraryThingJson";
import { buildImportPlan, sourceNameOf } from "./importPlan";
import type { ImportPlan } from "./importHistory";

export const libraryOpeningMessage = "Your local library is still opening. Try again in a moment.";

export interface PrepareImportServices extends ReaderSources {
  repository: LibraryRepository | undefined;
  setPendingPlan(plan: ImportPlan): void;
  alert(message: string): void;
}

/** Reads the file and plans it against the library as stored now; a failure is alerted and changes nothing. */
export async function prepareImport(file: ChosenFile, kind: ImportSource, services: PrepareImportServices): Promise<ImportPlan | undefined> {
  let plan: ImportPlan;
  try {
    const { repository } = services;
    if (!repository) throw new Error(libraryOpeningMessage);
    const read = kind === "goodreads" ? parseGoodreadsCsv : parseLibraryThingJson;
    const batch = await read(file, services);
    const [books, shelves] = await Promise.all([repository.listBooks(), repository.listShelves()]);
    plan = buildImportPlan(batch, books, shelves, services);
  } catch (failure) {
    const message = failure instanceof Error && failure.message ? failure.message : "unknown error";
    services.alert(`Could not import this ${sourceNameOf(kind)} file: ${message}`);
    return undefined;
  }
  services.setPendingPlan(plan);
  return plan;
}
