// The numbers behind the pet's motion: moods, skins, rotation, speech and the bubble field, and
// the small pure steps the renderer takes with them every frame.

export type PetMood = 'normal' | 'happy' | 'sleepy' | 'excited';

export interface MoodProfile {
  scale: number;
  breatheSpeed: number;
  breatheAmp: number;
  floatAmp: number;
  blinkInterval: number;
  eyelidBase: number;
  glowStrength: number;
  swayAmp: number;
}

export const MOOD_PROFILES: Record<PetMood, MoodProfile> = {
  normal: {
    scale: 1,
    breatheSpeed: 1.6,
    breatheAmp: 0.028,
    floatAmp: 0.05,
    blinkInterval: 3.4,
    eyelidBase: 0,
    glowStrength: 2,
    swayAmp: 0.05,
  },
  happy: {
    scale: 1.04,
    breatheSpeed: 3,
    breatheAmp: 0.05,
    floatAmp: 0.12,
    blinkInterval: 2.2,
    eyelidBase: 0.34,
    glowStrength: 3.6,
    swayAmp: 0.14,
  },
  sleepy: {
    scale: 0.97,
    breatheSpeed: 0.85,
    breatheAmp: 0.038,
    floatAmp: 0.028,
    blinkInterval: 5.5,
    eyelidBase: 0.62,
    glowStrength: 0.55,
    swayAmp: 0.02,
  },
  excited: {
    scale: 1.06,
    breatheSpeed: 4.2,
    breatheAmp: 0.06,
    floatAmp: 0.17,
    blinkInterval: 1.5,
    eyelidBase: 0,
    glowStrength: 5,
    swayAmp: 0.2,
  },
};

export function moodOf(name: string): PetMood {
  return name in MOOD_PROFILES ? (name as PetMood) : 'normal';
}

export interface SkinMaterial {
  color: string;
  emissive?: string;
  emissiveScale?: number;
}

export interface PetSkin {
  name: string;
  materials: Record<string, SkinMaterial>;
}

function skin(
  name: string,
  limb: string,
  back: string,
  rim: string,
  cheek: string,
  tip: string,
  glow: string,
  glowScale: number,
): PetSkin {
  return {
    name,
    materials: {
      M_Limb: { color: limb },
      M_Back: { color: back },
      M_Rim: { color: rim },
      M_Lid_L: { color: rim },
      M_Lid_R: { color: rim },
      M_Cheek_L: { color: cheek },
      M_Cheek_R: { color: cheek },
      M_AntTip: { color: tip, emissive: glow, emissiveScale: glowScale },
    },
  };
}

export const PET_SKINS: readonly PetSkin[] = [
  skin('light', '#7c8cf8', '#5a4fcf', '#6b5ce7', '#ff8a9e', '#a8d8ff', '#7cc4ff', 1),
  skin('dark', '#3d2d6b', '#1a0f33', '#2d1f4d', '#8b5a8c', '#d4b5ff', '#a855f7', 2.5),
  skin('summer', '#f4a261', '#e76f51', '#f4a261', '#ffb4a2', '#ffe5a0', '#ffc837', 1.5),
  skin('cyan', '#7fb8b2', '#2f7e7a', '#5aa9a2', '#e8a598', '#d8f0ec', '#7fd4c8', 1.2),
];

/** The skin of that name; an unknown name is drawn as "light". */
export function skinNamed(name: string): PetSkin {
  return PET_SKINS.find((s) => s.name === name) ?? PET_SKINS[0];
}

export const ROTATION = {
  autoSpeed: 0.45,
  dragSensitivity: 0.012,
  resumeDelay: 2.5,
  pitchLimit: 0.55,
  swingAmp: 0.7,
  swingSpeed: 0.7,
};

export const SPEECH_TALK_BASE = 0.3;
export const SPEECH_PER_CHAR = 0.12;
export const SPEECH_TALK_FREQ = 11;
export const SPEECH_TALK_AMP = 0.55;

export const BUBBLE_FIELD_CONFIG = {
  count: 14,
  radius: [1.25, 1.85] as const,
  size: [0.055, 0.14] as const,
  riseSpeed: [0.32, 0.62] as const,
  heightRange: [-1.15, 1.35] as const,
  swirlSpeed: [0.25, 0.7] as const,
  maxOpacity: 0.72,
};

export const BUBBLE_MOODS: Record<
  PetMood,
  { color: string; colorAlt: string; speedScale: number; opacityScale: number }
> = {
  normal: { color: '#8B6CE8', colorAlt: '#6FA8FF', speedScale: 1, opacityScale: 1 },
  happy: { color: '#FF8FC4', colorAlt: '#FFC86B', speedScale: 1.25, opacityScale: 1 },
  sleepy: { color: '#7A8FB5', colorAlt: '#9AA8C0', speedScale: 0.55, opacityScale: 0.6 },
  excited: { color: '#5CE1E6', colorAlt: '#B06BFF', speedScale: 1.6, opacityScale: 1 },
};

/** The longest step one frame may take: a window that stalled does not jump. */
export const MAX_FRAME_STEP = 0.1;

export function frameStep(secondsSinceLastFrame: number): number {
  return Math.min(MAX_FRAME_STEP, Math.max(0, secondsSinceLastFrame));
}

/** Eases the working profile toward the target; the blink interval is taken at once. */
export function easeProfile(current: MoodProfile, target: MoodProfile, dt: number): MoodProfile {
  const f = Math.min(1, 4 * dt);
  const next = { ...current };
  for (const key of Object.keys(target) as (keyof MoodProfile)[]) {
    next[key] = current[key] + (target[key] - current[key]) * f;
  }
  next.blinkInterval = target.blinkInterval;
  return next;
}

export const TAP_DURATION = 0.42;

/** The tap reaction at `remaining` seconds left: the scale factor and the lift. */
export function tapCurve(remaining: number): { scale: number; lift: number } {
  if (remaining <= 0) return { scale: 1, lift: 0 };
  const u = 1 - remaining / TAP_DURATION;
  const d = Math.sin(u * Math.PI);
  return { scale: 1 + 0.14 * d, lift: 0.3 * d };
}

/** The number of Unicode code points: an emoji counts as one character. */
export function codePoints(text: string): string[] {
  return Array.from(text);
}

/** How long the mouth talks for a line. */
export function talkLength(text: string): number {
  return SPEECH_TALK_BASE + SPEECH_PER_CHAR * codePoints(text).length;
}

/** The mouth's opening with `r` seconds of a talk of `length` seconds left. */
export function talkAmount(r: number, length: number): number {
  if (r < 0) return 0;
  const envelope = Math.min(1, Math.max(0, Math.min(r / 0.12, (length - r) / 0.25)));
  return Math.abs(Math.sin(r * SPEECH_TALK_FREQ * Math.PI)) * envelope;
}

/** A fraction of the way per frame, clamped to the whole way. */
export function approach(from: number, to: number, fraction: number): number {
  return from + (to - from) * Math.min(1, fraction);
}

export const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** The arms' swing: amplitude and angular frequency by mood. */
export function armSwing(mood: PetMood): { amp: number; freq: number } {
  if (mood === 'excited') return { amp: 0.55, freq: 9 };
  if (mood === 'happy') return { amp: 0.3, freq: 5 };
  return { amp: 0.08, freq: 1.5 };
}

export function mouthRatio(mood: PetMood): number {
  return { excited: 1.5, happy: 1.25, sleepy: 0.65, normal: 1 }[mood];
}
