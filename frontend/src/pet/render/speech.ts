// A spoken line leaves the mouth one character (code point) at a time, each as a small glowing
// sprite that pops in, drifts away and fades.
import {
  CanvasTexture,
  LinearFilter,
  Sprite,
  SpriteMaterial,
  Vector3,
  type Object3D,
  type Scene,
} from 'three';
import { codePoints } from './profiles';

export const SPEECH_INTERVAL = 0.5;
export const SPEECH_LIFE = 3;
const POP_IN = 0.3;
const SPRITE_SCALE = 0.6;
const FONT_SIZE = 44;
const RESOLUTION = 4;
const MEASURE_FONT = `bold ${FONT_SIZE}px 'PingFang SC','Hiragino Sans GB','Microsoft YaHei',sans-serif`;
const DRAW_FONT = `bold ${FONT_SIZE}px 'Yuanti SC','YouYuan','Arial Rounded MT Bold','Microsoft YaHei',cursive`;

interface Flying {
  sprite: Sprite;
  material: SpriteMaterial;
  texture: CanvasTexture;
  start: Vector3;
  a: Vector3;
  b: Vector3;
  age: number;
}

/** The character drawn as a texture, or null where no 2D canvas is available. */
function drawCharacter(ch: string): { texture: CanvasTexture; aspect: number } | null {
  if (typeof document === 'undefined') return null;
  const canvas = document.createElement('canvas');
  const ctx = canvas.getContext('2d');
  if (!ctx) return null;
  ctx.font = MEASURE_FONT;
  const w = Math.ceil(ctx.measureText(ch).width) + 24;
  const h = Math.ceil(FONT_SIZE * 1.15) + 24;
  canvas.width = w * RESOLUTION;
  canvas.height = h * RESOLUTION;
  ctx.scale(RESOLUTION, RESOLUTION);
  ctx.font = DRAW_FONT;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  const cx = w / 2;
  const cy = h / 2 + 2;
  ctx.shadowColor = 'rgba(255,100,200,0.8)';
  ctx.shadowBlur = 12;
  ctx.fillStyle = '#ffffff';
  ctx.fillText(ch, cx, cy);
  ctx.shadowBlur = 0;
  ctx.shadowColor = 'transparent';
  ctx.lineWidth = 6;
  ctx.lineJoin = 'round';
  ctx.strokeStyle = '#ffffff';
  ctx.strokeText(ch, cx, cy);
  const gradient = ctx.createLinearGradient(cx - 22, cy - 22, cx + 22, cy + 22);
  gradient.addColorStop(0, '#ff6ec7');
  gradient.addColorStop(0.5, '#7873f5');
  gradient.addColorStop(1, '#42e2b8');
  ctx.fillStyle = gradient;
  ctx.fillText(ch, cx, cy);
  ctx.fillStyle = 'rgba(255,255,255,0.7)';
  ctx.fillText(ch, cx - 1, cy - 1);
  const texture = new CanvasTexture(canvas);
  texture.minFilter = LinearFilter;
  texture.magFilter = LinearFilter;
  texture.generateMipmaps = false;
  return { texture, aspect: w / h };
}

export class SpeechEmitter {
  private queue: string[] = [];
  private untilNext = 0;
  private readonly flying: Flying[] = [];
  /** Characters that have left the mouth since the emitter was made (for tests and logs). */
  emitted = 0;

  constructor(
    private readonly scene: Scene,
    private readonly mouth: Object3D,
    private readonly root: Object3D,
  ) {}

  show(text: string): void {
    this.queue = codePoints(text);
    this.untilNext = SPEECH_INTERVAL;
  }

  get idle(): boolean {
    return this.queue.length === 0 && this.flying.length === 0;
  }

  private launch(ch: string): void {
    this.emitted++;
    const drawn = drawCharacter(ch);
    if (!drawn) return;
    const material = new SpriteMaterial({
      map: drawn.texture,
      transparent: true,
      depthWrite: false,
      opacity: 0,
      // The glyph keeps its own colours; tone mapping would wash the gradient out.
      toneMapped: false,
    });
    const sprite = new Sprite(material);
    sprite.renderOrder = 3;
    this.root.updateWorldMatrix(true, false);
    this.mouth.updateWorldMatrix(true, false);
    const start = new Vector3().setFromMatrixPosition(this.mouth.matrixWorld);
    const a = new Vector3();
    const b = new Vector3();
    this.root.matrixWorld.extractBasis(new Vector3(), a, b);
    a.normalize().negate();
    b.normalize().negate();
    const flying: Flying = { sprite, material, texture: drawn.texture, start, a, b, age: 0 };
    sprite.userData.aspect = drawn.aspect;
    this.place(flying);
    this.flying.push(flying);
    this.scene.add(sprite);
  }

  private place(f: Flying): void {
    const aspect = f.sprite.userData.aspect as number;
    let scale: number;
    if (f.age < POP_IN) {
      const e = 1 - (1 - f.age / POP_IN) ** 3;
      f.sprite.position.copy(f.start).addScaledVector(f.a, 0.3 * e);
      scale = SPRITE_SCALE * (0.5 + 0.5 * e);
      f.material.opacity = e;
    } else {
      const r = f.age - POP_IN;
      f.sprite.position
        .copy(f.start)
        .addScaledVector(f.a, 0.3 + 0.8 * r)
        .addScaledVector(f.b, 0.4 * r);
      f.material.opacity = f.age < 2.5 ? 1 : Math.max(0, (SPEECH_LIFE - f.age) / 0.5);
      scale = SPRITE_SCALE * (1 - (0.3 * r) / 2.7);
    }
    f.sprite.scale.set(scale * aspect, scale, 1);
  }

  private remove(f: Flying): void {
    this.scene.remove(f.sprite);
    f.texture.dispose();
    f.material.dispose();
  }

  update(dt: number): void {
    if (this.queue.length > 0) {
      this.untilNext -= dt;
      // A hair of tolerance: five 0.1 s frames make 0.5 s although their sum in floats does not.
      if (this.untilNext <= 1e-9) {
        this.launch(this.queue.shift()!);
        this.untilNext += SPEECH_INTERVAL;
      }
    }
    for (let i = this.flying.length - 1; i >= 0; i--) {
      const f = this.flying[i];
      f.age += dt;
      if (f.age >= SPEECH_LIFE) {
        this.remove(f);
        this.flying.splice(i, 1);
      } else {
        this.place(f);
      }
    }
  }

  dispose(): void {
    for (const f of this.flying) this.remove(f);
    this.flying.length = 0;
    this.queue = [];
  }
}
