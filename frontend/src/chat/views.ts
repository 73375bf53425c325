// What the chat page draws: the message list, the input and the chat's dialogs. They come
// through `chatViews` (the index), in a chunk of their own, so the model that every window
// loads at start does not bring them.
export { MessageList } from './messages/MessageList';
export { ChatInput } from './input/ChatInput';
export { sendFromInput } from './input/actions';
export {
  AgentDetailsDialog,
  FontDialog,
  MemoryDialog,
  NewAgentDialog,
  ReportDialog,
} from './dialogs';
