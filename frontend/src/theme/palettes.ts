// The four colour palettes. Screens read the fields by name in their styles; the fields ending
// in "Rgb" are bare triples for rgba(). In the light palette the primary triples are those of
// #4f46e5 and #4338ca, a deeper indigo than its primary colour, for tints and shadows. White on
// the dark palette's light violet is too faint (2.7:1): what sits on its primary fills is dark.

export type ThemeName = 'light' | 'dark' | 'summer' | 'cyan';

export interface ThemePalette {
  mode: ThemeName;
  background: string;
  backgroundRoot: string;
  surface: string;
  surfaceHover: string;
  surfaceSoft: string;
  primary: string;
  primaryHover: string;
  primaryGradient: string;
  /** Text and icons drawn on a primary fill or the primary gradient. */
  onPrimary: string;
  text: string;
  textSecondary: string;
  border: string;
  borderLight: string;
  sidebar: string;
  sidebarActive: string;
  sidebarHover: string;
  titleBar: string;
  titleBarHover: string;
  error: string;
  errorLight: string;
  success: string;
  successLight: string;
  warning: string;
  warningLight: string;
  info: string;
  infoLight: string;
  userBubble: string;
  userBubbleText: string;
  primaryRgb: string;
  primaryHoverRgb: string;
  errorRgb: string;
  surfaceRgb: string;
  shadowRgb: string;
  infoRgb: string;
  textSecondaryRgb: string;
  card: string;
  shadows: { card: string; popup: string; modal: string };
}

export const lightTheme: ThemePalette = {
  mode: 'light',
  background: '#f7f7ff',
  backgroundRoot: '#fbfbff',
  surface: '#ffffff',
  surfaceHover: '#f1f5ff',
  surfaceSoft: '#f8fafc',
  primary: '#6366f1',
  primaryHover: '#6366f1',
  primaryGradient: 'linear-gradient(135deg, #6366f1 0%, #8b5cf6 100%)',
  onPrimary: '#ffffff',
  text: '#363b46',
  textSecondary: '#6b7280',
  border: 'rgba(226, 232, 240, 0.86)',
  borderLight: 'rgba(226, 232, 240, 0.5)',
  sidebar: 'rgba(248, 250, 252, 0.86)',
  sidebarActive: '#eef2ff',
  sidebarHover: 'rgba(238, 242, 255, 0.9)',
  titleBar: 'rgba(255, 255, 255, 0.58)',
  titleBarHover: 'rgba(255, 255, 255, 0.86)',
  error: '#ef4444',
  errorLight: '#fef2f2',
  success: '#22c55e',
  successLight: '#dcfce7',
  warning: '#f59e0b',
  warningLight: '#fef3c7',
  info: '#3b82f6',
  infoLight: '#eff6ff',
  userBubble: '#e4e9ff',
  userBubbleText: '#3b3fa8',
  primaryRgb: '79, 70, 229',
  primaryHoverRgb: '67, 56, 202',
  errorRgb: '239, 68, 68',
  surfaceRgb: '255, 255, 255',
  shadowRgb: '15, 23, 42',
  infoRgb: '59, 130, 246',
  textSecondaryRgb: '107, 114, 128',
  card: '#ffffff',
  shadows: {
    card: '0 16px 40px rgba(79, 70, 229, 0.10), 0 4px 12px rgba(15, 23, 42, 0.04)',
    popup: '0 18px 48px rgba(79, 70, 229, 0.14), 0 6px 16px rgba(15, 23, 42, 0.08)',
    modal: '0 24px 80px rgba(79, 70, 229, 0.16), 0 8px 24px rgba(15, 23, 42, 0.08)',
  },
};

export const darkTheme: ThemePalette = {
  mode: 'dark',
  background: '#0a0a0a',
  backgroundRoot: '#050505',
  surface: '#141414',
  surfaceHover: '#1a1a1a',
  surfaceSoft: '#1a1a1a',
  primary: '#a78bfa',
  primaryHover: '#8b5cf6',
  primaryGradient: 'linear-gradient(135deg, #8b5cf6 0%, #a78bfa 100%)',
  onPrimary: '#0a0a0a',
  text: '#f5f5f5',
  textSecondary: '#a1a1aa',
  border: '#262626',
  borderLight: '#2a2a2a',
  sidebar: '#1e1e1e',
  sidebarActive: '#333333',
  sidebarHover: '#2a2a2a',
  titleBar: '#0f0f0f',
  titleBarHover: '#1a1a1a',
  error: '#f87171',
  errorLight: '#1c0f0f',
  success: '#4ade80',
  successLight: '#0f1c0f',
  warning: '#fbbf24',
  warningLight: '#1c1a0f',
  info: '#60a5fa',
  infoLight: '#0f151c',
  userBubble: '#2b2544',
  userBubbleText: '#d3c8ff',
  primaryRgb: '167, 139, 250',
  primaryHoverRgb: '139, 92, 246',
  errorRgb: '248, 113, 113',
  surfaceRgb: '20, 20, 20',
  shadowRgb: '0, 0, 0',
  infoRgb: '96, 165, 250',
  textSecondaryRgb: '161, 161, 170',
  card: '#141414',
  shadows: {
    card: '0 2px 8px rgba(167, 139, 250, 0.08), 0 1px 2px rgba(0, 0, 0, 0.12)',
    popup: '0 4px 16px rgba(167, 139, 250, 0.12), 0 2px 4px rgba(0, 0, 0, 0.16)',
    modal: '0 8px 32px rgba(167, 139, 250, 0.16), 0 4px 8px rgba(0, 0, 0, 0.24)',
  },
};

export const summerTheme: ThemePalette = {
  mode: 'summer',
  background: '#fdfbf7',
  backgroundRoot: '#f8f5f0',
  surface: '#f5f0e8',
  surfaceHover: '#ebe4d6',
  surfaceSoft: '#ebe4d6',
  primary: '#d97706',
  primaryHover: '#b45309',
  primaryGradient: 'linear-gradient(135deg, #f59e0b 0%, #f97316 100%)',
  onPrimary: '#ffffff',
  text: '#5c4033',
  textSecondary: '#947869',
  border: '#e8dcc8',
  borderLight: '#f0e6d8',
  sidebar: '#f7f3eb',
  sidebarActive: '#fde7d6',
  sidebarHover: '#f0e6d8',
  titleBar: '#faf6f0',
  titleBarHover: '#f5ede1',
  error: '#dc2626',
  errorLight: '#fef2f2',
  success: '#059669',
  successLight: '#ecfdf5',
  warning: '#d97706',
  warningLight: '#fef3c7',
  info: '#2563eb',
  infoLight: '#eff6ff',
  userBubble: '#fce3c8',
  userBubbleText: '#8a4a12',
  primaryRgb: '217, 119, 6',
  primaryHoverRgb: '180, 83, 9',
  errorRgb: '220, 38, 38',
  surfaceRgb: '245, 240, 232',
  shadowRgb: '92, 64, 51',
  infoRgb: '37, 99, 235',
  textSecondaryRgb: '148, 120, 105',
  card: '#ffffff',
  shadows: {
    card: '0 2px 12px rgba(217, 119, 6, 0.08), 0 1px 3px rgba(92, 64, 51, 0.04)',
    popup: '0 4px 24px rgba(217, 119, 6, 0.12), 0 2px 6px rgba(92, 64, 51, 0.08)',
    modal: '0 8px 48px rgba(217, 119, 6, 0.16), 0 4px 12px rgba(92, 64, 51, 0.12)',
  },
};

export const cyanTheme: ThemePalette = {
  mode: 'cyan',
  background: '#eef5f4',
  backgroundRoot: '#f4f9f8',
  surface: '#fbfdfd',
  surfaceHover: '#e2efed',
  surfaceSoft: '#e6f1ef',
  primary: '#2f7e7a',
  primaryHover: '#256662',
  primaryGradient: 'linear-gradient(135deg, #5aa9a2 0%, #2f7e7a 100%)',
  onPrimary: '#ffffff',
  text: '#22393c',
  textSecondary: '#5d7c7f',
  border: '#cfe2e0',
  borderLight: '#dfeceb',
  sidebar: '#e3efed',
  sidebarActive: '#d3e7e4',
  sidebarHover: '#dae9e6',
  titleBar: 'rgba(244, 249, 248, 0.72)',
  titleBarHover: 'rgba(251, 253, 253, 0.9)',
  error: '#c0564f',
  errorLight: '#f9ecea',
  success: '#3d8a5f',
  successLight: '#e8f3ec',
  warning: '#b98a2f',
  warningLight: '#faf3e0',
  info: '#4a7fa5',
  infoLight: '#e9f1f6',
  userBubble: '#d6e9e6',
  userBubbleText: '#1f5a56',
  primaryRgb: '47, 126, 122',
  primaryHoverRgb: '37, 102, 98',
  errorRgb: '192, 86, 79',
  surfaceRgb: '251, 253, 253',
  shadowRgb: '34, 57, 60',
  infoRgb: '74, 127, 165',
  textSecondaryRgb: '93, 124, 127',
  card: '#fbfdfd',
  shadows: {
    card: '0 2px 12px rgba(47, 126, 122, 0.08), 0 1px 3px rgba(34, 57, 60, 0.04)',
    popup: '0 4px 24px rgba(47, 126, 122, 0.12), 0 2px 6px rgba(34, 57, 60, 0.08)',
    modal: '0 8px 48px rgba(47, 126, 122, 0.16), 0 4px 12px rgba(34, 57, 60, 0.12)',
  },
};
