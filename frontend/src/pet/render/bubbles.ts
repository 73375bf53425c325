// Glass bubbles rising around the character. One sphere geometry serves all of them and the
// same 14 meshes are recycled at the bottom when they reach the top.
import { Color, Mesh, MeshPhysicalMaterial, SphereGeometry, type Scene } from 'three';
import { BUBBLE_FIELD_CONFIG as CFG, BUBBLE_MOODS, type PetMood } from './profiles';

const between = ([a, b]: readonly [number, number]) => a + Math.random() * (b - a);

interface Bubble {
  mesh: Mesh<SphereGeometry, MeshPhysicalMaterial>;
  angle: number;
  radius: number;
  height: number;
  rise: number;
  size: number;
  swirl: number;
  phase: number;
  target: Color;
}

export class BubbleField {
  private readonly geometry = new SphereGeometry(1, 8, 6);
  private readonly bubbles: Bubble[] = [];
  private mood: PetMood = 'normal';

  constructor(private readonly scene: Scene) {
    for (let i = 0; i < CFG.count; i++) {
      const material = new MeshPhysicalMaterial({
        color: 0xffffff,
        transparent: true,
        opacity: 0,
        roughness: 0.05,
        metalness: 0,
        transmission: 0.55,
        thickness: 0.4,
        clearcoat: 1,
        clearcoatRoughness: 0.05,
        depthWrite: false,
      });
      material.color.set('#8B6CE8');
      const mesh = new Mesh(this.geometry, material);
      mesh.renderOrder = 2;
      const bubble: Bubble = {
        mesh,
        angle: (i / CFG.count) * Math.PI * 2 + Math.random() * 0.5,
        radius: 0,
        height: 0,
        rise: 0,
        size: 0,
        swirl: 0,
        phase: 0,
        target: new Color(),
      };
      this.respawn(bubble, between(CFG.heightRange));
      this.bubbles.push(bubble);
      scene.add(mesh);
    }
  }

  private pickTarget(bubble: Bubble): void {
    const colours = BUBBLE_MOODS[this.mood];
    bubble.target.set(Math.random() < 0.6 ? colours.color : colours.colorAlt);
  }

  private respawn(bubble: Bubble, height: number): void {
    bubble.radius = between(CFG.radius);
    bubble.height = height;
    bubble.rise = between(CFG.riseSpeed);
    bubble.size = between(CFG.size);
    bubble.swirl = between(CFG.swirlSpeed) * (Math.random() < 0.5 ? -1 : 1);
    bubble.phase = Math.random() * Math.PI * 2;
    this.pickTarget(bubble);
  }

  /**
   * See-through glass makes three.js draw the whole scene a second time, into a texture, every
   * frame. The bubbles are a few pixels across and look the same without it, so where frames are
   * costly they go without.
   */
  dropTransmission(): void {
    for (const { mesh } of this.bubbles) {
      mesh.material.transmission = 0;
      mesh.material.needsUpdate = true;
    }
  }

  setMood(mood: PetMood): void {
    if (mood === this.mood) return;
    this.mood = mood;
    for (const bubble of this.bubbles) this.pickTarget(bubble);
  }

  update(dt: number, t: number, hovered: boolean): void {
    const moodLook = BUBBLE_MOODS[this.mood];
    const factor = moodLook.speedScale * (hovered ? 1.45 : 1);
    const [lowest, highest] = CFG.heightRange;
    for (const bubble of this.bubbles) {
      bubble.height += bubble.rise * factor * dt;
      bubble.angle += bubble.swirl * factor * dt;
      let life = (bubble.height - lowest) / (highest - lowest);
      if (life >= 1) {
        this.respawn(bubble, lowest);
        bubble.angle = Math.random() * Math.PI * 2;
        life = 0;
      }
      const wobble = Math.sin(t * 1.6 + bubble.phase) * 0.07;
      const { mesh } = bubble;
      mesh.position.set(
        Math.sin(t * 0.9 + bubble.phase) * 0.12,
        bubble.height + 0.4 * wobble,
        Math.cos(bubble.angle) * bubble.radius * (1 + 0.18 * life) + wobble,
      );
      const fade = Math.sin(life * Math.PI);
      mesh.material.opacity = fade * CFG.maxOpacity * moodLook.opacityScale;
      mesh.scale.setScalar(bubble.size * (0.75 + 0.45 * life));
      mesh.material.color.lerp(bubble.target, Math.min(1, 3 * dt));
      mesh.material.emissive.copy(mesh.material.color);
      mesh.material.emissiveIntensity = 0.35 * fade;
    }
  }

  dispose(): void {
    for (const bubble of this.bubbles) {
      this.scene.remove(bubble.mesh);
      bubble.mesh.material.dispose();
    }
    this.bubbles.length = 0;
    this.geometry.dispose();
  }
}
