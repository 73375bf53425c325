// Builds the desktop pet's character, a small round creature with a face plate, blinking lids,
// cheeks, a talking mouth, a glowing antenna and two arms, and writes it as binary glTF to
// public/models/pet_round.glb. The shapes come from three's geometry generators, so the file is
// the same byte for byte on every run. Run after changing the drawing: node scripts/make-pet-model.mjs
//
// The renderer animates parts by name and recolours materials by name; the parts sit under a
// node "Rig" whose frame is the viewer's (face toward +x, up +y, the character's left toward +z).
// "PetRoot" is turned so that its own −y axis points out of the face toward the viewer's right
// and its −z axis upward: the characters of a spoken line leave the mouth along those two.
import { writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import {
  CapsuleGeometry,
  Color,
  CylinderGeometry,
  Euler,
  Matrix4,
  Quaternion,
  SphereGeometry,
  TorusGeometry,
  Vector3,
} from 'three';

/** Material name → [sRGB colour, roughness, emissive sRGB colour or null]. */
const MATERIALS = {
  M_Back: ['#5a4fcf', 0.55, null],
  M_Face: ['#f7f4ff', 0.6, null],
  M_Rim: ['#6b5ce7', 0.45, null],
  M_Limb: ['#7c8cf8', 0.5, null],
  M_Lid_L: ['#6b5ce7', 0.5, null],
  M_Lid_R: ['#6b5ce7', 0.5, null],
  M_EyeWhite: ['#ffffff', 0.3, null],
  M_Pupil: ['#1f1a3d', 0.25, null],
  M_Shine: ['#ffffff', 0.2, '#ffffff'],
  M_Cheek_L: ['#ff8a9e', 0.7, null],
  M_Cheek_R: ['#ff8a9e', 0.7, null],
  M_Mouth: ['#3a2350', 0.6, null],
  M_AntTip: ['#a8d8ff', 0.3, '#7cc4ff'],
};

const EYE_Y = -0.02;
const EYE_Z = 0.32;

/**
 * The parts: name, material, geometry (made in the part's own frame), position and rotation
 * (radians, XYZ) in the rig's frame, and an optional scale baked into the geometry.
 */
function parts() {
  const sphere = (r, w = 32, h = 24) => new SphereGeometry(r, w, h);
  const faceX = 0.72;
  const list = [
    { name: 'Body', material: 'M_Back', geometry: sphere(1, 48, 32) },
    // The face plate: a flattened dome over the front of the body, framed by a ring.
    {
      name: 'Face',
      material: 'M_Face',
      geometry: sphere(1, 48, 32),
      scale: [0.3, 0.72, 0.8],
      position: [faceX, 0.02, 0],
    },
    {
      name: 'Rim',
      material: 'M_Rim',
      geometry: new TorusGeometry(0.76, 0.055, 12, 48),
      scale: [0.95, 0.92, 1],
      position: [0.78, 0.02, 0],
      rotation: [0, Math.PI / 2, 0],
    },
  ];
  for (const [side, z] of [
    ['L', EYE_Z],
    ['R', -EYE_Z],
  ]) {
    list.push(
      {
        name: `Eye_White_${side}`,
        material: 'M_EyeWhite',
        geometry: sphere(0.15),
        scale: [0.55, 1.15, 1],
        position: [0.99, EYE_Y, z],
      },
      {
        name: `Eye_Pupil_${side}`,
        material: 'M_Pupil',
        geometry: sphere(0.1),
        scale: [0.5, 1.15, 1],
        position: [1.05, EYE_Y - 0.01, z],
      },
      {
        name: `Eye_Shine_${side}`,
        material: 'M_Shine',
        geometry: sphere(0.032, 12, 8),
        position: [1.1, EYE_Y + 0.05, z + 0.035],
      },
      // A lid rests as a brow above the eye and slides 0.42 down to close it.
      {
        name: `Eyelid_${side}`,
        material: `M_Lid_${side}`,
        geometry: sphere(0.19),
        scale: [0.3, 0.95, 1],
        position: [1.08, EYE_Y + 0.42, z],
      },
      {
        name: `Cheek_${side}`,
        material: `M_Cheek_${side}`,
        geometry: sphere(0.11),
        scale: [0.3, 0.6, 1],
        position: [0.95, EYE_Y - 0.2, z * 1.62],
        rotation: [0, z > 0 ? -0.5 : 0.5, 0],
      },
      // An arm hangs from its shoulder; the renderer swings it about the facing axis.
      {
        name: `Arm_${side}`,
        material: 'M_Limb',
        geometry: new CapsuleGeometry(0.13, 0.34, 6, 16).translate(0, -0.3, 0),
        position: [0.05, -0.08, z > 0 ? 0.92 : -0.92],
        bake: [z > 0 ? -0.45 : 0.45, 0, 0],
      },
      {
        name: `Foot_${side}`,
        material: 'M_Limb',
        geometry: sphere(0.2),
        scale: [1.3, 0.6, 0.95],
        position: [0.22, -0.95, z * 1.2],
      },
    );
  }
  list.push(
    // The mouth's own x axis runs across the face: talking narrows and opens it.
    {
      name: 'Mouth',
      material: 'M_Mouth',
      geometry: sphere(0.1),
      scale: [1, 0.55, 0.35],
      position: [1.0, EYE_Y - 0.27, 0],
      rotation: [0, -Math.PI / 2, 0],
    },
    {
      name: 'Antenna',
      material: 'M_Limb',
      geometry: new CylinderGeometry(0.035, 0.05, 0.42, 12).translate(0, 0.21, 0),
      position: [0, 0.96, 0],
      rotation: [0, 0, 0.12],
    },
    {
      name: 'Antenna_Tip',
      material: 'M_AntTip',
      geometry: sphere(0.12),
      position: [-0.055, 1.42, 0],
    },
  );
  return list;
}

// ---------------------------------------------------------------- binary glTF writer

class BinWriter {
  chunks = [];
  length = 0;
  bufferViews = [];
  accessors = [];

  /** Appends a typed array as one buffer view and accessor; answers the accessor's index. */
  add(array, type, componentType, count, target, minMax) {
    const bytes = Buffer.from(array.buffer, array.byteOffset, array.byteLength);
    const pad = (4 - (this.length % 4)) % 4;
    if (pad) {
      this.chunks.push(Buffer.alloc(pad));
      this.length += pad;
    }
    this.bufferViews.push({ buffer: 0, byteOffset: this.length, byteLength: bytes.length, target });
    this.chunks.push(bytes);
    this.length += bytes.length;
    const accessor = { bufferView: this.bufferViews.length - 1, componentType, count, type };
    if (minMax) Object.assign(accessor, minMax);
    this.accessors.push(accessor);
    return this.accessors.length - 1;
  }

  bytes() {
    const pad = (4 - (this.length % 4)) % 4;
    return Buffer.concat([...this.chunks, Buffer.alloc(pad)]);
  }
}

const FLOAT = 5126;
const USHORT = 5123;
const ARRAY_BUFFER = 34962;
const ELEMENT_ARRAY_BUFFER = 34963;

const round = (v) => Math.fround(v);

function linear(hex) {
  const c = new Color(hex);
  return [round(c.r), round(c.g), round(c.b)];
}

function addGeometry(writer, geometry) {
  const position = Float32Array.from(geometry.getAttribute('position').array);
  const normal = Float32Array.from(geometry.getAttribute('normal').array);
  const min = [Infinity, Infinity, Infinity];
  const max = [-Infinity, -Infinity, -Infinity];
  for (let i = 0; i < position.length; i += 3) {
    for (let k = 0; k < 3; k++) {
      min[k] = Math.min(min[k], position[i + k]);
      max[k] = Math.max(max[k], position[i + k]);
    }
  }
  const count = position.length / 3;
  const attributes = {
    POSITION: writer.add(position, 'VEC3', FLOAT, count, ARRAY_BUFFER, { min, max }),
    NORMAL: writer.add(normal, 'VEC3', FLOAT, count, ARRAY_BUFFER),
  };
  const index = Uint16Array.from(geometry.getIndex().array);
  const indices = writer.add(index, 'SCALAR', USHORT, index.length, ELEMENT_ARRAY_BUFFER);
  return { attributes, indices };
}

const quat = (rotation) => new Quaternion().setFromEuler(new Euler(...rotation));
const list4 = (q) => [q.x, q.y, q.z, q.w].map(round);
const list3 = (v) => [v.x, v.y, v.z].map(round);

/** The whole model as GLB bytes. */
export function buildPetModel() {
  const writer = new BinWriter();
  const materialNames = Object.keys(MATERIALS);
  const materials = materialNames.map((name) => {
    const [color, roughness, emissive] = MATERIALS[name];
    const material = {
      name,
      pbrMetallicRoughness: {
        baseColorFactor: [...linear(color), 1],
        metallicFactor: 0,
        roughnessFactor: roughness,
      },
    };
    if (emissive) material.emissiveFactor = linear(emissive);
    return material;
  });

  const nodes = [
    { name: 'PetRoot', children: [1] },
    { name: 'Rig', children: [] },
  ];
  const meshes = [];
  for (const part of parts()) {
    const geometry = part.geometry;
    if (part.bake)
      geometry.applyMatrix4(new Matrix4().makeRotationFromEuler(new Euler(...part.bake)));
    if (part.scale) geometry.scale(...part.scale);
    meshes.push({
      name: part.name,
      primitives: [
        { ...addGeometry(writer, geometry), material: materialNames.indexOf(part.material) },
      ],
    });
    const node = { name: part.name, mesh: meshes.length - 1 };
    if (part.position) node.translation = part.position.map(round);
    if (part.rotation) node.rotation = list4(quat(part.rotation));
    nodes[1].children.push(nodes.length);
    nodes.push(node);
  }

  // PetRoot's −y axis points out of the face, to the viewer's right and a little up; its −z axis
  // is the nearest direction to straight up. Rig undoes that turn for the parts.
  const out = new Vector3(0.4, 0.3, -0.87).normalize();
  const up = new Vector3(0, 1, 0).addScaledVector(out, -out.y).normalize();
  const y = out.clone().negate();
  const z = up.clone().negate();
  const turn = new Quaternion().setFromRotationMatrix(
    new Matrix4().makeBasis(new Vector3().crossVectors(y, z), y, z),
  );
  nodes[0].rotation = list4(turn);
  nodes[1].rotation = list4(turn.clone().invert());
  nodes[1].translation = list3(new Vector3(0, 0, 0));

  const bin = writer.bytes();
  const json = {
    asset: { version: '2.0', generator: 'velmaro make-pet-model' },
    scene: 0,
    scenes: [{ name: 'Pet', nodes: [0] }],
    nodes,
    meshes,
    materials,
    accessors: writer.accessors,
    bufferViews: writer.bufferViews,
    buffers: [{ byteLength: bin.length }],
  };
  let text = Buffer.from(JSON.stringify(json), 'utf8');
  text = Buffer.concat([text, Buffer.alloc((4 - (text.length % 4)) % 4, 0x20)]);

  const header = Buffer.alloc(12);
  const total = 12 + 8 + text.length + 8 + bin.length;
  header.writeUInt32LE(0x46546c67, 0); // "glTF"
  header.writeUInt32LE(2, 4);
  header.writeUInt32LE(total, 8);
  const chunkHeader = (length, type) => {
    const h = Buffer.alloc(8);
    h.writeUInt32LE(length, 0);
    h.writeUInt32LE(type, 4);
    return h;
  };
  return Buffer.concat([
    header,
    chunkHeader(text.length, 0x4e4f534a), // "JSON"
    text,
    chunkHeader(bin.length, 0x004e4942), // "BIN\0"
    bin,
  ]);
}

export const PET_MODEL_PATH = fileURLToPath(
  new URL('../public/models/pet_round.glb', import.meta.url),
);

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const bytes = buildPetModel();
  writeFileSync(PET_MODEL_PATH, bytes);
  console.log(`${PET_MODEL_PATH}: ${bytes.length} bytes`);
}
