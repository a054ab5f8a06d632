// The line that says how far a running restore, import or undo has come, and the word a restore ended with.
import { flowStageText, useFlowStage } from "../../data/store/flowProgress";

export function FlowStageLine(props: { flow: string; className?: string }) {
  const stage = useFlowStage();
  if (!stage || stage.flow !== props.flow) return null;
  return (
    <p className={props.className ?? "note flow-stage"} role="status">
      {flowStageText(stage)}
    </p>
  );
}
