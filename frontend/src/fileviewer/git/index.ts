// Plugs the version-control panel into the file viewer page: the side view, the status-bar
// controls, the comparison and commit tabs, and the summary refreshes the page asks for.
import { registerGitPanel, registerTabView } from '../mounts';
import { useWorkspace } from '../store';
import { CommitView } from './CommitView';
import { DiffView } from './DiffView';
import { GitPanel } from './GitPanel';
import { refreshGitSummary, scheduleGitSummary } from './gitStore';
import { StatusBarGit } from './StatusBarGit';

export function installGit(): void {
  registerGitPanel(GitPanel, StatusBarGit);
  registerTabView('diff', DiffView);
  registerTabView('commit', CommitView);
  useWorkspace.setState({
    refreshGitSummary: () => refreshGitSummary(),
    scheduleGitSummary: () => scheduleGitSummary(),
  });
}
