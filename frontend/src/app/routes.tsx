// The route table of every window: the pet, game and file viewer pages are always reachable;
// the main window shows /login signed out and the layout with its screens signed in. The
// catch-all redirect moves the window whenever the sign-in state changes.
import { lazy, Suspense } from 'react';
import { useTranslation } from 'react-i18next';
import { Navigate, Route, Routes } from 'react-router-dom';
import styled, { keyframes } from 'styled-components';
import { MainLayout } from './layout/MainLayout';
import { useAuth } from './AuthProvider';
import { SettingsPage } from '../screens/settings/SettingsPage';
import { ChangePasswordPage, DeleteAccountPage } from '../screens/settings/AccountPages';
import { AboutPage, FaqPage, VideoTutorialPage } from '../screens/settings/HelpPages';
import { LoginPage } from '../screens/login/LoginPage';
import { SkillsPage } from '../screens/skills/SkillsPage';
import { CustomSkillPage } from '../screens/customSkill/CustomSkillPage';
import { SkillHubPage } from '../screens/skillHub/SkillHubPage';
import { NewChatPage } from '../screens/chat/NewChatPage';
import { HomeScreen } from '../screens/home/HomeScreen';
import { ModelsPage } from '../screens/models/ModelsPage';
import { BillingPage } from '../screens/billing/BillingPage';
import { TaskPage } from '../screens/tasks/TaskPage';
import { NotesPage } from '../screens/notes/NotesPage';

const FileViewerEntry = lazy(() => import('./FileViewerEntry'));
const GamePage = lazy(() => import('../game/GamePage'));
const PetPage = lazy(() => import('../pet/PetPage'));

const spin = keyframes`to { transform: rotate(360deg); }`;

const Loading = styled.div`
  height: 100%;
  display: flex;
  align-items: center;
  justify-content: center;
  gap: 10px;
  font-size: 14px;
  color: ${({ theme }) => theme.textSecondary};
  background: ${({ theme }) => theme.background};
  &::before {
    content: '';
    width: 18px;
    height: 18px;
    border-radius: 50%;
    border: 2px solid ${({ theme }) => theme.border};
    border-top-color: ${({ theme }) => theme.primary};
    animation: ${spin} 0.8s linear infinite;
  }
`;

function EditorLoading() {
  const { t } = useTranslation();
  return <Loading role="status">{t('common.loadingEditor')}</Loading>;
}

/** The settings page and the account and help pages it leads to. */
const SETTINGS_SCREENS: ReadonlyArray<readonly [string, () => JSX.Element]> = [
  ['settings', SettingsPage],
  ['settings/change-password', ChangePasswordPage],
  ['settings/delete-account', DeleteAccountPage],
  ['settings/faq', FaqPage],
  ['settings/video-tutorial', VideoTutorialPage],
  ['settings/about', AboutPage],
];

export function AppRoutes() {
  const { isAuthenticated } = useAuth();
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
            <GamePage />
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
          <Route path="home" element={<HomeScreen />} />
          <Route path="chat" element={<NewChatPage />} />
          <Route path="model" element={<ModelsPage />} />
          <Route path="billing" element={<BillingPage />} />
          <Route path="task" element={<TaskPage />} />
          <Route path="notes" element={<NotesPage />} />
          {SETTINGS_SCREENS.map(([path, Screen]) => (
            <Route key={path} path={path} element={<Screen />} />
          ))}
          <Route path="skills" element={<SkillsPage />} />
          <Route path="custom-skill" element={<CustomSkillPage />} />
          {/* Only the query parameter `id` selects a hub skill; the path segment is not read. */}
          {['skill-hub', 'skill-hubs', 'skill-hubs/:id'].map((path) => (
            <Route key={path} path={path} element={<SkillHubPage />} />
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
