// @vitest-environment jsdom
// Generated sync scenarios of three devices on the sqlite store (test/syncScenarios.ts says what they check).
import { generatedScenarioSuite } from "../../test/syncScenarios";

generatedScenarioSuite("sqlite");
