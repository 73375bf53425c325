// The route table of every window: the pet, game and file viewer pages are always reachable;
// the main window shows /login signed out and the layout with its screens signed in. The
// catch-all redirect moves the window whenever the sign-in state changes.
import { lazy, Suspense, type ComponentType } from 'react';
import { useTranslation } from 'react-i18next';
import { Navigate, Route, Routes } from 'react-router-dom';
import { MainLayout } from './layout/MainLayout';
import { useAuth } from '../app-context/AuthProvider';
import { PAGES } from './pages';
import { PageLoading as Loading } from '../ui/PageLoading';
import { LoginPage } from '../screens/login/LoginPage';
import { GamePage } from '../game';
import { PetPage } from '../pet';

const FileViewerEntry = lazy(() => import('./FileViewerEntry'));

function EditorLoading() {
  const { t } = useTranslation();
  return <Loading role="status">{t('common.loadingEditor')}</Loading>;
}

/** The settings page and the account and help pages it leads to. */
const SETTINGS_SCREENS: ReadonlyArray<readonly [string, ComponentType]> = [
  ['settings', PAGES.settings.Page],
  ['settings/change-password', PAGES.changePassword.Page],
  ['settings/delete-account', PAGES.deleteAccount.Page],
  ['settings/faq', PAGES.faq.Page],
  ['settings/video-tutorial', PAGES.videoTutorial.Page],
  ['settings/about', PAGES.about.Page],
];

const { home, chat, models, billing, tasks, notes, skills, customSkill, skillHub } = PAGES;

export function AppRoutes() {
  const { isAuthenticated, refreshAuth } = useAuth();
  return (
    <Routes>
      <Route
        path="/pet"
        element={
          <Suspense fallback={null}>
            <PetPage />
          </Suspense>
        }
      />
      {/* The game window also opens straight on a board ("/game/go", "/game/xiangqi"). */}
      <Route
        path="/game/*"
        element={
          <Suspense fallback={<Loading role="status" />}>
            <GamePage onConnection={refreshAuth} />
          </Suspense>
        }
      />
      <Route
        path="/fileviewer"
        element={
          <Suspense fallback={<EditorLoading />}>
            <FileViewerEntry />
          </Suspense>
        }
      />
      {isAuthenticated ? (
        <Route path="/" element={<MainLayout />}>
          <Route index element={<Navigate to="/home" replace />} />
          <Route path="home" element={<home.Page />} />
          <Route path="chat" element={<chat.Page />} />
          <Route path="model" element={<models.Page />} />
          <Route path="billing" element={<billing.Page />} />
          <Route path="task" element={<tasks.Page />} />
          <Route path="notes" element={<notes.Page />} />
          {SETTINGS_SCREENS.map(([path, Screen]) => (
            <Route key={path} path={path} element={<Screen />} />
          ))}
          <Route path="skills" element={<skills.Page />} />
          <Route path="custom-skill" element={<customSkill.Page />} />
          {/* Only the query parameter `id` selects a hub skill; the path segment is not read. */}
          {['skill-hub', 'skill-hubs', 'skill-hubs/:id'].map((path) => (
            <Route key={path} path={path} element={<skillHub.Page />} />
          ))}
          {/* The layout keeps these two mounted and shows them on their paths. */}
          <Route path="search" element={null} />
          <Route path="remote-desktop" element={null} />
          <Route path="*" element={<Navigate to="/home" replace />} />
        </Route>
      ) : (
        <Route path="/login" element={<LoginPage />} />
      )}
      <Route path="*" element={<Navigate to={isAuthenticated ? '/home' : '/login'} replace />} />
    </Routes>
  );
}
