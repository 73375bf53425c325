// The game window's page. It comes in a chunk of its own when the window shows it: the main
// window never loads the games.
import { lazy } from 'react';

export const GamePage = lazy(() => import('./GamePage'));
