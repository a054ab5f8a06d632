// @vitest-environment jsdom
// Generated sync scenarios of three devices on the indexeddb store (test/syncScenarios.ts says what they check).
import { generatedScenarioSuite } from "../../test/syncScenarios";

generatedScenarioSuite("indexeddb");
