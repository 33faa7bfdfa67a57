// The blueprint chain: editor → saved (selected id) → prepared plan →
// confirmed → run card → refreshed or cancelled, one part per concern over
// what they share (chainBase). One busy step at a time among save, restore,
// prepare, submit and cancel; refresh and read back run beside them. Every
// reply is checked on arrival against what it was asked for: a closed panel,
// an edited editor or another run card drops it.
import type { AuditStore } from "../../audit/auditStore";
import type { NativeBridge } from "../../bridge/nativeBridge";
import { useChainBase } from "./chainBase";
import { useBlueprintGrants } from "./useBlueprintGrants";
import { useBlueprintLibrary, useEditorText } from "./useBlueprintLibrary";
import { useBlueprintPreparation } from "./useBlueprintPreparation";
import { useBlueprintRun } from "./useBlueprintRun";

export function useBlueprintChain(bridge: NativeBridge, audit: AuditStore) {
  const base = useChainBase(bridge, audit);
  const text = useEditorText();
  const grants = useBlueprintGrants(base);
  const run = useBlueprintRun(base);
  const preparation = useBlueprintPreparation(base, { editor: text.now, chosenGrants: grants.chosenGrants, showRun: run.show, setRunError: run.setRunError });
  const library = useBlueprintLibrary(base, text, preparation.drop);

  return {
    ...library,
    busy: base.busy,
    grants: grants.grants,
    grantsError: grants.grantsError,
    chosenGrants: grants.chosenGrants,
    toggleGrant: grants.toggleGrant,
    prepared: preparation.prepared,
    prepareError: preparation.prepareError,
    confirmed: preparation.confirmed,
    setConfirmed: preparation.setConfirmed,
    prepare: () => preparation.prepare(library.selectedId),
    submit: preparation.submit,
    card: run.card,
    runError: run.runError,
    artifacts: run.artifacts,
    artifactNote: run.artifactNote,
    refresh: run.refresh,
    cancel: run.cancel,
    readBack: run.readBack,
  };
}

export type BlueprintChain = ReturnType<typeof useBlueprintChain>;
