// The records the gateway answers about installed and hub skills, and how the screens read them.
import type { ApiResponse } from './apiRequest';
import { isSuccess } from './answers';
import { isNewerVersion } from '../ui/version';

/** An installed skill (list entries and the answer of a single read). */
export interface InstalledSkill {
  id: string;
  name: string;
  description?: string;
  content?: string;
  icon?: string;
  version?: string;
  latestVersion?: string;
  /** The hub skill it was installed from; none for a custom skill. */
  templateId?: string;
  apiKeyRequired?: boolean | number;
  installCount?: number;
  rating?: number;
  ratingCount?: number;
  userRating?: number;
  /** Taken from the hub entry when the detail view opens. */
  builtinApiKey?: string;
  apikeyGetUrl?: string;
}

/** A skill of the hub's catalogue. */
export interface SkillHubItem {
  id: string;
  name: string;
  description?: string;
  content?: string;
  icon?: string;
  rating?: number;
  ratingCount?: number;
  installCount?: number;
  author?: string;
  builtinApikey?: string;
  apikeyGetUrl?: string;
}

/** The answer's data when the gateway reports success, else undefined. */
export function dataOf<T>(answer: ApiResponse | undefined): T | undefined {
  return isSuccess(answer) && answer.data != null ? (answer.data as T) : undefined;
}

/** Only a newer version in the hub is an upgrade: an older or equal one is not offered. */
export function hasUpgrade(skill: InstalledSkill): boolean {
  return isNewerVersion(skill.latestVersion, skill.version);
}

/** A rating with one decimal ("0.0" when absent or not a number). */
export function formatRating(rating: unknown): string {
  const n = Number(rating);
  return (Number.isFinite(n) ? n : 0).toFixed(1);
}

/** A non-empty text field of an outside record, else undefined. */
export function textOrNone(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

/** The hub's icon field is a picture whenever it is set. */
export const hubPicture = (icon: string) => icon !== '';
