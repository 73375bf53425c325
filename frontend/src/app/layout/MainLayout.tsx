// The frame of the signed-in main window.
import { Outlet } from 'react-router-dom';

export function MainLayout() {
  return <Outlet />;
}

export default MainLayout;
