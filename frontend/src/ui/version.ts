// Version texts as the gateway and the update service write them ("1.2", "v2.0.1", "1.0.0-rc.1").
// The two functions alone: the package's index builds every range and comparator module as the
// page starts, which cost the first screen several milliseconds.
import gt from 'semver/functions/gt';
import valid from 'semver/functions/valid';

/**
 * Numeric comparison part by part: both texts split at "."; a part that is not a number counts
 * as 0, and so does a missing one. Answers 1 when `a` is newer, −1 when older, else 0.
 */
export function compareVersions(a: string, b: string): number {
  const left = String(a).split('.');
  const right = String(b).split('.');
  const length = Math.max(left.length, right.length);
  for (let i = 0; i < length; i++) {
    const x = partNumber(left[i]);
    const y = partNumber(right[i]);
    if (x > y) return 1;
    if (x < y) return -1;
  }
  return 0;
}

function partNumber(part: string | undefined): number {
  const n = Number(part);
  return part !== undefined && part.trim() !== '' && Number.isFinite(n) ? n : 0;
}

const withoutV = (version: string) => version.trim().replace(/^v/i, '');

/**
 * Whether `latest` is a newer version than `installed`: semantic-version precedence when both
 * are semantic versions (a pre-release ranks below its release), else the part-by-part rule.
 * An older or equal version, or a missing one, is never newer.
 */
export function isNewerVersion(latest: string | undefined, installed: string | undefined): boolean {
  if (!latest || !installed) return false;
  const a = withoutV(latest);
  const b = withoutV(installed);
  if (!a || !b) return false;
  const semA = valid(a);
  const semB = valid(b);
  if (semA && semB) return gt(semA, semB);
  return compareVersions(a, b) === 1;
}
