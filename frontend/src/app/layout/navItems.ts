// The navigation of the main window, in rail order, and which item a path activates.
import {
  Box,
  House,
  ListChecks,
  MessageSquare,
  MonitorSmartphone,
  Settings,
  Sparkles,
  StickyNote,
  type LucideIcon,
} from 'lucide-react';

export interface NavItem {
  path: string;
  icon: LucideIcon;
  /** Under `layout.nav`. */
  titleKey: string;
}

export const NAV_ITEMS: readonly NavItem[] = [
  { path: '/home', icon: House, titleKey: 'home' },
  { path: '/chat', icon: MessageSquare, titleKey: 'chat' },
  { path: '/model', icon: Box, titleKey: 'model' },
  { path: '/skills', icon: Sparkles, titleKey: 'skills' },
  { path: '/task', icon: ListChecks, titleKey: 'task' },
  { path: '/notes', icon: StickyNote, titleKey: 'notes' },
  { path: '/remote-desktop', icon: MonitorSmartphone, titleKey: 'remoteDesktop' },
  { path: '/settings', icon: Settings, titleKey: 'settings' },
];

/** The path itself or anything below it ("/settings/faq" keeps "/settings" lit). */
export function isActivePath(current: string, itemPath: string): boolean {
  return current === itemPath || current.startsWith(itemPath + '/');
}
