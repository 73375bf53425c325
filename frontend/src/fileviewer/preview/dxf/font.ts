// The one Chinese-capable system font of the drawing previews, asked of the native side once per
// page: the answer, a failure included, holds until the page reloads.
import { invokeCommand } from '../../../platform';
import { errorText } from '../../fs';

export interface SystemFont {
  /** An object URL of the font's bytes; null when there is no usable font. */
  url: string | null;
  name: string | null;
  /** Why there is none; empty when there is one. */
  error: string;
}

interface FontInfo {
  available?: boolean;
  name?: string | null;
  reason?: string | null;
}

let lookup: Promise<SystemFont> | null = null;

async function findFont(): Promise<SystemFont> {
  try {
    const info = await invokeCommand<FontInfo | null>('fv_system_font_info');
    if (!info || !info.available)
      return { url: null, name: null, error: (info?.reason ?? '').trim() || '系统字体不可用' };
    const bytes = await invokeCommand<ArrayBuffer>('fv_read_system_font');
    if (!bytes || bytes.byteLength < 4)
      return { url: null, name: null, error: '系统字体读取失败（字节为空）' };
    // Kept for the page's life: every drawing shares it.
    const url = URL.createObjectURL(new Blob([bytes], { type: 'font/ttf' }));
    return { url, name: info.name ?? null, error: '' };
  } catch (e) {
    return { url: null, name: null, error: errorText(e) };
  }
}

export function systemFont(): Promise<SystemFont> {
  lookup ??= findFont();
  return lookup;
}
