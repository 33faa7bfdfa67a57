// The demo data the browser preview's mock bridge answers from, handed to it
// when the mock is loaded (the bridge itself imports nothing of the page).
import type { MockDemo } from "../bridge/mockBridge";
import { buildFixtureCatalog } from "../lib/capabilities/capabilityFixture";
import { planFromRules } from "../lib/capabilities/rulePlanner";

export const PREVIEW_DEMO: MockDemo = {
  catalog: buildFixtureCatalog,
  planPreview: (goalText) => planFromRules(goalText, buildFixtureCatalog()),
};
