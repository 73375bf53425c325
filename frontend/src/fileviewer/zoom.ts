// The sidebar zoom, kept in local storage and shared by the sidebar and the page's keys.
import { create } from 'zustand';
import { readZoom, writeZoom } from './storage';

export const useSidebarZoom = create<{ zoom: number }>()(() => ({ zoom: readZoom() }));

/** Sets and stores the zoom at once. */
export function changeSidebarZoom(next: (old: number) => number): void {
  useSidebarZoom.setState({ zoom: writeZoom(next(useSidebarZoom.getState().zoom)) });
}
