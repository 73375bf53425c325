// The running view of the chat page.
export { RunningView, type RunningViewProps } from './RunningView';
export { runningCards, readPinned, togglePinned, PINNED_KEY, type RunningCard } from './cards';
