// The signed-in pages: the main window starts with the sign-in page and the layout alone, and
// each page's chunk comes when the page is first shown or when the window is idle
// (`preloadPages`).
import { attachmentViewer, chatViews } from '../chat';
import type { Preloaded } from '../ui/preloaded';
import { lazyPage } from './lazyPage';

/** A page's chunk, handed out once the chat views it draws have come too. */
async function withViews<M>(page: Promise<M>, ...views: Preloaded<unknown>[]): Promise<M> {
  const [module] = await Promise.all([page, ...views.map((view) => view.load())]);
  return module;
}

const settingsPages = () => import('../screens/settings/SettingsPage');
const accountPages = () => import('../screens/settings/AccountPages');
const helpPages = () => import('../screens/settings/HelpPages');
export const PAGES = {
  home: lazyPage(() => import('../screens/home/HomeScreen').then((m) => m.HomeScreen)),
  chat: lazyPage(() =>
    withViews(import('../screens/chat/ChatPage'), chatViews, attachmentViewer).then(
      (m) => m.ChatPage,
    ),
  ),
  models: lazyPage(() => import('../screens/models/ModelsPage').then((m) => m.ModelsPage)),
  billing: lazyPage(() => import('../screens/billing/BillingPage').then((m) => m.BillingPage)),
  tasks: lazyPage(() => import('../screens/tasks/TaskPage').then((m) => m.TaskPage)),
  notes: lazyPage(() =>
    withViews(import('../screens/notes/NotesPage'), attachmentViewer).then((m) => m.NotesPage),
  ),
  settings: lazyPage(() => settingsPages().then((m) => m.SettingsPage)),
  changePassword: lazyPage(() => accountPages().then((m) => m.ChangePasswordPage)),
  deleteAccount: lazyPage(() => accountPages().then((m) => m.DeleteAccountPage)),
  faq: lazyPage(() => helpPages().then((m) => m.FaqPage)),
  videoTutorial: lazyPage(() => helpPages().then((m) => m.VideoTutorialPage)),
  about: lazyPage(() => helpPages().then((m) => m.AboutPage)),
  skills: lazyPage(() => import('../screens/skills/SkillsPage').then((m) => m.SkillsPage)),
  customSkill: lazyPage(() =>
    import('../screens/customSkill/CustomSkillPage').then((m) => m.CustomSkillPage),
  ),
  skillHub: lazyPage(() => import('../screens/skillHub/SkillHubPage').then((m) => m.SkillHubPage)),
};

let preloading = false;

/**
 * Fetches every signed-in page's chunk, one at a time while the window is idle, so a page
 * shown later opens at once. Only the main window has these pages.
 */
export async function preloadPages(): Promise<void> {
  if (preloading) return;
  preloading = true;
  for (const page of Object.values(PAGES)) {
    await whenIdle();
    await page.preload();
  }
}

const whenIdle = () =>
  new Promise<void>((resolve) => {
    if (typeof window.requestIdleCallback === 'function') {
      window.requestIdleCallback(() => resolve(), { timeout: 2000 });
    } else {
      window.setTimeout(resolve, 200);
    }
  });
