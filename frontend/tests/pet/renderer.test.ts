// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { BoxGeometry, Color, Group, Mesh, MeshStandardMaterial, Scene, type Object3D } from 'three';
import { CharacterRig } from '../../src/pet/render/CharacterRig';
import { PetRenderer } from '../../src/pet/render/PetRenderer';
import {
  MOOD_PROFILES,
  PET_SKINS,
  easeProfile,
  tapCurve,
  talkAmount,
} from '../../src/pet/render/profiles';
import { applySkin, recordMaterials } from '../../src/pet/render/skins';

function part(name: string, material: string, emissive?: string): Mesh {
  const m = new MeshStandardMaterial({ name, color: '#808080' });
  if (emissive) {
    m.emissive.set(emissive);
    m.emissiveIntensity = 0.8;
  }
  const mesh = new Mesh(new BoxGeometry(), m);
  mesh.name = material === 'M_AntTip' ? 'Antenna_Tip' : name;
  m.name = material;
  return mesh;
}

function model(materials: string[]): Group {
  const root = new Group();
  root.name = 'PetRoot';
  for (const name of materials)
    root.add(part(name, name, name === 'M_AntTip' ? '#123456' : undefined));
  const mouth = new Mesh(new BoxGeometry(), new MeshStandardMaterial({ name: 'M_Mouth' }));
  mouth.name = 'Mouth';
  root.add(mouth);
  return root;
}

const hex = (object: Object3D, material: string) => {
  let found: MeshStandardMaterial | null = null;
  object.traverse((o) => {
    const m = (o as Mesh).material as MeshStandardMaterial | undefined;
    if (m?.name === material) found = m;
  });
  return found as unknown as MeshStandardMaterial;
};

describe('pet motion maths', () => {
  it('eases toward the mood by min(1, 4 dt), taking the blink interval at once', () => {
    const next = easeProfile(MOOD_PROFILES.normal, MOOD_PROFILES.happy, 0.1);
    expect(next.scale).toBeCloseTo(1 + 0.04 * 0.4);
    expect(next.breatheSpeed).toBeCloseTo(1.6 + 1.4 * 0.4);
    expect(next.blinkInterval).toBe(2.2);
    expect(easeProfile(MOOD_PROFILES.normal, MOOD_PROFILES.sleepy, 1)).toEqual(
      MOOD_PROFILES.sleepy,
    );
  });

  it.each([
    [0.42, 1, 0],
    [0.21, 1.14, 0.3],
    [0, 1, 0],
  ])('the tap at %d s left scales by %d and lifts by %d', (left, scale, lift) => {
    const tap = tapCurve(left);
    expect(tap.scale).toBeCloseTo(scale);
    expect(tap.lift).toBeCloseTo(lift);
  });

  it('the mouth is shut at both ends of a talk', () => {
    expect(talkAmount(0.9, 0.9)).toBeCloseTo(0);
    expect(talkAmount(0, 0.9)).toBeCloseTo(0);
    expect(talkAmount(-0.1, 0.9)).toBe(0);
  });

  it('a frame after a 2 s stall advances the animation by 0.1 s only', () => {
    const steps: number[] = [];
    class Probe extends PetRenderer {
      protected override update(dt: number) {
        steps.push(dt);
      }
    }
    const probe = new Probe({ canvas: null as never, size: 145, modelUrl: '', maxPixelRatio: 2 });
    probe.tick(1000);
    probe.tick(1016);
    probe.tick(3016);
    probe.setPaused(true);
    probe.tick(9000);
    probe.setPaused(false);
    probe.tick(9500);
    probe.tick(9520);
    expect(steps.map((s) => Math.round(s * 1000) / 1000)).toEqual([0, 0.016, 0.1, 0, 0.02]);
  });

  it('"已置顶 📌" leaves the mouth as 5 sprites, 0.5 s apart, and talks 0.9 s', () => {
    const scene = new Scene();
    const root = model(['M_Back']);
    scene.add(root);
    const rig = new CharacterRig(root, scene);
    rig.showSpeech('已置顶 📌');
    expect(rig.talkLength).toBeCloseTo(0.9);
    const counts: number[] = [];
    for (let i = 1; i <= 30; i++) {
      rig.update(0.1, i * 0.1);
      if (i % 5 === 0) counts.push(rig.emittedCharacters);
    }
    expect(counts).toEqual([1, 2, 3, 4, 5, 5]);
    rig.dispose();
  });

  it('a model without a mouth never reports it can speak', () => {
    const root = new Group();
    root.add(part('Body', 'M_Back'));
    const rig = new CharacterRig(root, new Scene());
    expect(rig.canSpeak).toBe(false);
    rig.update(0.1, 0.1);
    rig.dispose();
  });
});

describe('pet skins', () => {
  it('dark then light leaves the antenna glow at the recorded intensity × 1', () => {
    const root = model(['M_AntTip', 'M_Back']);
    const record = recordMaterials(root);
    applySkin(root, record, 'dark');
    expect(hex(root, 'M_AntTip').emissiveIntensity).toBeCloseTo(0.8 * 2.5);
    applySkin(root, record, 'light');
    expect(hex(root, 'M_AntTip').emissiveIntensity).toBeCloseTo(0.8);
    expect(hex(root, 'M_AntTip').emissive.getHexString()).toBe('7cc4ff');
  });

  it('"cyan" on a model without "M_Back" recolours the others; an unknown name is light', () => {
    const root = model(['M_Limb', 'M_Cheek_L', 'M_Face']);
    const record = recordMaterials(root);
    applySkin(root, record, 'cyan');
    expect(hex(root, 'M_Limb').color.getHexString()).toBe('7fb8b2');
    expect(hex(root, 'M_Cheek_L').color.getHexString()).toBe('e8a598');
    expect(hex(root, 'M_Face').color.equals(new Color('#808080'))).toBe(true);
    applySkin(root, record, 'no-such-skin');
    expect(hex(root, 'M_Limb').color.getHexString()).toBe(
      PET_SKINS[0].materials.M_Limb.color.slice(1),
    );
  });
});
