// @vitest-environment node
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { buildPetModel, PET_MODEL_PATH } from '../../scripts/make-pet-model.mjs';

interface GltfJson {
  scene: number;
  scenes: { nodes: number[] }[];
  nodes: { name: string; mesh?: number }[];
  materials: { name: string; emissiveFactor?: number[] }[];
  meshes: { primitives: { material: number }[] }[];
}

function parseGlb(bytes: Buffer): GltfJson {
  expect(bytes.toString('ascii', 0, 4)).toBe('glTF');
  expect(bytes.readUInt32LE(4)).toBe(2);
  expect(bytes.readUInt32LE(8)).toBe(bytes.length);
  const length = bytes.readUInt32LE(12);
  expect(bytes.readUInt32LE(16)).toBe(0x4e4f534a);
  return JSON.parse(bytes.toString('utf8', 20, 20 + length));
}

describe('the pet model', () => {
  const committed = readFileSync(PET_MODEL_PATH);

  it('has the root, the animated parts and the recoloured materials by name', () => {
    const json = parseGlb(committed);
    const root = json.nodes[json.scenes[json.scene].nodes[0]];
    expect(root.name).toBe('PetRoot');
    const nodes = json.nodes.map((n) => n.name);
    for (const name of [
      'Body',
      'Eyelid_L',
      'Eyelid_R',
      'Eye_Pupil_L',
      'Eye_Pupil_R',
      'Cheek_L',
      'Cheek_R',
      'Mouth',
      'Antenna_Tip',
      'Arm_L',
      'Arm_R',
    ]) {
      expect(nodes).toContain(name);
    }
    const materials = json.materials.map((m) => m.name);
    for (const name of [
      'M_Limb',
      'M_Back',
      'M_Rim',
      'M_Lid_L',
      'M_Lid_R',
      'M_Cheek_L',
      'M_Cheek_R',
    ]) {
      expect(materials).toContain(name);
    }
    expect(json.materials.find((m) => m.name === 'M_AntTip')?.emissiveFactor).toBeDefined();
    // Every material is used by some part.
    const used = new Set(json.meshes.flatMap((m) => m.primitives.map((p) => p.material)));
    expect(used.size).toBe(json.materials.length);
  });

  it('is what the generator makes, byte for byte', () => {
    expect(Buffer.compare(buildPetModel(), committed)).toBe(0);
  });
});
