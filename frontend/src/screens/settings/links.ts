// Where the help pages point: the maker's site (overridable as WEBSITE_URL in /config.js) and
// the demo videos on the download endpoint.
import { buildDownloadUrl, cleanValue } from '../../config/runtimeConfig';

const BUILT_IN_SITE = 'https://quorvel.com';

export function websiteUrl(): string {
  const g = typeof window === 'undefined' ? undefined : window.__QUORVEL_CONFIG__;
  return cleanValue(g?.WEBSITE_URL) || BUILT_IN_SITE;
}

export const aboutLinks = () => [
  { key: 'website', url: websiteUrl() },
  { key: 'privacy', url: `${websiteUrl()}/privacy` },
  { key: 'terms', url: `${websiteUrl()}/terms` },
];

export type VideoCategory = 'basic' | 'skill' | 'advanced';

export const VIDEO_CATEGORIES: ReadonlyArray<{ key: 'all' | VideoCategory; color?: string }> = [
  { key: 'all' },
  { key: 'basic', color: '#10B981' },
  { key: 'skill', color: '#8B5CF6' },
  { key: 'advanced', color: '#F59E0B' },
];

export interface Video {
  id: string;
  category: VideoCategory;
  titleKey: string;
  descriptionKey: string;
  duration?: string;
  url: string;
}

export const videos = (): Video[] => [
  {
    id: '1',
    category: 'basic',
    titleKey: 'videoTutorial.videos.getStarted.title',
    descriptionKey: 'videoTutorial.videos.getStarted.description',
    url: buildDownloadUrl('videos/get-started.mp4'),
  },
];
