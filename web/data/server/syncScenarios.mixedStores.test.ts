// @vitest-environment jsdom
// Generated sync scenarios of devices on both store kinds at once (test/syncScenarios.ts says what they check).
import { generatedScenarioSuite } from "../../test/syncScenarios";

generatedScenarioSuite("mixed");
