// fake-indexeddb for the benchmarks bundled from bench/, which resolve packages from here.
export { IDBFactory, IDBKeyRange } from "fake-indexeddb";
