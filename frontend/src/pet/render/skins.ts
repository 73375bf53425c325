// Recolouring the model by skin. The model's own values are recorded the first time, and every
// skin starts again from them, so switching skins never compounds (dark's glow × 2.5 is gone
// once light is back).
import { Color, type Material, type Object3D } from 'three';
import { skinNamed } from './profiles';

interface Recorded {
  color: Color | null;
  emissive: Color | null;
  emissiveIntensity: number | null;
}

type Colourable = Material & {
  color?: Color;
  emissive?: Color;
  emissiveIntensity?: number;
};

export type SkinRecord = Map<string, Recorded>;

function materialsOf(root: Object3D): Colourable[] {
  const out: Colourable[] = [];
  root.traverse((object) => {
    const material = (object as Object3D & { material?: Material | Material[] }).material;
    if (!material) return;
    for (const m of Array.isArray(material) ? material : [material]) out.push(m as Colourable);
  });
  return out;
}

/** Records every named material's colour, emissive colour and emissive intensity. */
export function recordMaterials(root: Object3D): SkinRecord {
  const record: SkinRecord = new Map();
  for (const m of materialsOf(root)) {
    if (!m.name || record.has(m.name)) continue;
    record.set(m.name, {
      color: m.color ? m.color.clone() : null,
      emissive: m.emissive ? m.emissive.clone() : null,
      emissiveIntensity: typeof m.emissiveIntensity === 'number' ? m.emissiveIntensity : null,
    });
  }
  return record;
}

export function applySkin(root: Object3D, record: SkinRecord, skinName: string): void {
  const skin = skinNamed(skinName);
  for (const m of materialsOf(root)) {
    const saved = m.name ? record.get(m.name) : undefined;
    if (saved) {
      if (saved.color && m.color) m.color.copy(saved.color);
      if (saved.emissive && m.emissive) m.emissive.copy(saved.emissive);
      if (saved.emissiveIntensity !== null) m.emissiveIntensity = saved.emissiveIntensity;
    }
    const entry = skin.materials[m.name];
    if (!entry) continue;
    if (m.color) m.color.set(entry.color);
    if (entry.emissive && m.emissive) {
      m.emissive.set(entry.emissive);
      m.emissiveIntensity = (saved?.emissiveIntensity ?? 1) * (entry.emissiveScale ?? 1);
    }
  }
}
