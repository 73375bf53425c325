// Where the chat model meets the app: the outside-link guard asks it whether a turn runs, and
// signing out forgets every agent, session and pending approval.
import { agentManager, approvalQueue } from '../chat';
import { setGeneratingCheck } from './externalLinkGuard';
import { onSignOut } from './signOut';

const anyGenerating = () => agentManager.isAnySessionGenerating();

/** Installs the page-wide links once; answers the function that removes them. */
export function installChatWiring(): () => void {
  setGeneratingCheck(anyGenerating);
  const offSignOut = onSignOut(() => {
    agentManager.clearAll();
    approvalQueue.clear();
  });
  return () => {
    offSignOut();
    setGeneratingCheck(() => false);
  };
}
