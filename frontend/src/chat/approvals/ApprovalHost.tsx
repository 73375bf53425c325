// Shows the queue's active approval (mounted once, in the main window only): the plan dialog for
// a plan confirmation, else the dangerous-command dialog. An answer settles the request shown.
import { useCallback, useSyncExternalStore } from 'react';
import { answerApproval, approvalQueue, type ApprovalQueue } from './ApprovalQueue';
import { ApprovalDialog } from './ApprovalDialog';
import { PlanApprovalDialog } from './PlanApprovalDialog';
import { parsePlanConfirmation } from './planConfirm';

export function ApprovalHost({ queue = approvalQueue }: { queue?: ApprovalQueue }) {
  const entry = useSyncExternalStore(
    useCallback((listener: () => void) => queue.subscribe(listener), [queue]),
    () => queue.getActiveApproval(),
  );
  if (!entry) return null;
  const onAnswer = (approved: boolean) => answerApproval(queue, entry, approved);
  const plan = parsePlanConfirmation(entry.errorMessage);
  if (plan) {
    return <PlanApprovalDialog steps={plan.steps} summary={plan.summary} onAnswer={onAnswer} />;
  }
  return (
    <ApprovalDialog command={entry.command} errorMessage={entry.errorMessage} onAnswer={onAnswer} />
  );
}
