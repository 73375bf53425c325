// The packaged-build test. The answer cannot change while the program runs, so the command is
// called once per page and every caller shares that one answer.
import { isDesktop } from './env';
import { invokeCommand } from './invoke';

export interface MsixInfo {
  isMsix: boolean;
  packageFamilyName: string | null;
}

const NOT_PACKAGED: MsixInfo = { isMsix: false, packageFamilyName: null };

let pending: Promise<MsixInfo> | null = null;

async function query(): Promise<MsixInfo> {
  if (!isDesktop) return { ...NOT_PACKAGED };
  try {
    const r = await invokeCommand<Partial<MsixInfo> | null>('get_msix_info');
    return {
      isMsix: r?.isMsix === true,
      packageFamilyName: typeof r?.packageFamilyName === 'string' ? r.packageFamilyName : null,
    };
  } catch {
    return { ...NOT_PACKAGED };
  }
}

export function getMsixInfo(): Promise<MsixInfo> {
  if (!pending) pending = query();
  return pending;
}

export async function isMsixBuild(): Promise<boolean> {
  return (await getMsixInfo()).isMsix;
}
