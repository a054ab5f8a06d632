// Shared test settings: asynchronous queries wait long enough for a loaded machine (CI runs the
// suite several times over on two cores).
import { configure } from "@testing-library/dom";

configure({ asyncUtilTimeout: 10_000 });
