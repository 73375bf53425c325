// The generic part of the pet's 3D view: the WebGL context, scene, camera, lights, the model
// (loaded on demand with three's glTF loader, scaled and centred) and the frames, taken from the
// pet's capped frame clock. What the model does each frame is the subclass's business. Where
// frames are costly (a software renderer) it takes the lighter way: fewer frames, and whatever
// the subclass can leave out. The canvas is never finer than the screen's pixels (at most 2).
import {
  ACESFilmicToneMapping,
  AmbientLight,
  Box3,
  DirectionalLight,
  Group,
  Mesh,
  PerspectiveCamera,
  Scene,
  Vector3,
  WebGLRenderer,
  type Material,
  type Object3D,
  type Texture,
} from 'three';
import { FrameClock, FULL_RATE, LIGHT_RATE, petFrameClock } from '../frameClock';
import { frameStep } from './profiles';
import { COSTLY_FRAME_MS, frameCost, softwareByName } from './renderPath';

export const NO_CONTEXT_ERROR = '无法创建 WebGL 上下文（canvas 可能已被丢弃或 GPU 不可用）';

export interface PetRendererOptions {
  canvas: HTMLCanvasElement;
  size: number;
  modelUrl: string;
  maxPixelRatio: number;
  /** Where the frames come from; the pet page's own clock unless given. */
  clock?: FrameClock;
}

export class PetRenderer {
  protected readonly scene = new Scene();
  protected readonly camera = new PerspectiveCamera(38, 1, 0.1, 100);
  protected renderer: WebGLRenderer | null = null;
  /** The pivot that holds the model, centred at the origin. */
  protected model: Group | null = null;
  protected disposed = false;
  protected paused = false;
  protected elapsed = 0;
  /** Frames drawn so far (for tests and diagnostics). */
  frames = 0;
  /** Whether frames are costly here and the lighter way is taken. */
  light = false;
  private lastFrame: number | null = null;
  private stopFrames: (() => void) | null = null;

  constructor(protected readonly options: PetRendererOptions) {}

  private get clock(): FrameClock {
    return this.options.clock ?? petFrameClock;
  }

  async start(): Promise<void> {
    const { canvas, size, maxPixelRatio } = this.options;
    const attributes = { alpha: true, antialias: true, powerPreference: 'low-power' as const };
    const context =
      (canvas.getContext('webgl2', attributes) as WebGL2RenderingContext | null) ??
      (canvas.getContext('webgl', attributes) as WebGLRenderingContext | null);
    if (!context) throw new Error(NO_CONTEXT_ERROR);
    const renderer = new WebGLRenderer({ canvas, context, alpha: true, antialias: true });
    this.renderer = renderer;
    renderer.setClearColor(0x000000, 0);
    renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, maxPixelRatio));
    renderer.setSize(size, size, false);
    renderer.toneMapping = ACESFilmicToneMapping;
    renderer.toneMappingExposure = 1.15;

    this.camera.position.set(7.6, 0.2, 0);
    this.camera.lookAt(0, 0, 0);
    this.scene.add(new AmbientLight(0xffffff, 1.15));
    const lights: Array<[number, number, [number, number, number]]> = [
      [0xffffff, 2, [6, 4, 3]],
      [0xa8c0ff, 0.75, [3, 0, -4]],
      [0xc89aff, 1.1, [-3, 2, 2]],
    ];
    for (const [color, intensity, [x, y, z]] of lights) {
      const light = new DirectionalLight(color, intensity);
      light.position.set(x, y, z);
      this.scene.add(light);
    }

    const { GLTFLoader } = await import('three/examples/jsm/loaders/GLTFLoader.js');
    const gltf = await new GLTFLoader().loadAsync(this.options.modelUrl);
    if (this.disposed) return;
    const loaded = gltf.scene;
    const box = new Box3().setFromObject(loaded);
    const dims = box.getSize(new Vector3());
    const largest = Math.max(dims.x, dims.y, dims.z);
    const pivot = new Group();
    pivot.name = 'PetPivot';
    pivot.add(loaded);
    loaded.position.copy(box.getCenter(new Vector3()).negate());
    pivot.scale.setScalar(3.1 / (largest || 1));
    this.scene.add(pivot);
    this.model = pivot;
    this.prepare(pivot);

    const gl = renderer.getContext();
    const costly =
      softwareByName(gl) ??
      frameCost(
        () => renderer.render(this.scene, this.camera),
        () => gl.finish(),
      ) >= COSTLY_FRAME_MS;
    if (costly) this.takeLightWay();
    else this.clock.setRate(FULL_RATE);
    this.startFrames();
  }

  private takeLightWay(): void {
    this.light = true;
    // The pixel ratio stays the screen's own: drawn coarser on a dense screen, the character
    // looked soft beside the page's text.
    this.clock.setRate(LIGHT_RATE);
    this.lighten();
  }

  /** Leaves out what costs a software renderer much and shows little. */
  protected lighten(): void {}

  /** Called once the model is in the scene. */
  protected prepare(model: Group): void {
    void model;
  }

  /** Called every frame that is not paused. */
  protected update(dt: number, t: number): void {
    void dt;
    void t;
  }

  // A paused character asks for no frames: a still picture costs nothing to keep.
  protected startFrames(): void {
    if (this.disposed || this.paused || !this.model || this.stopFrames) return;
    this.stopFrames = this.clock.add((now) => this.tick(now));
  }

  private stopFraming(): void {
    this.stopFrames?.();
    this.stopFrames = null;
  }

  /** One frame at `now` (ms); the step is capped so a stalled window does not jump. */
  tick(now: number): void {
    if (this.paused) return;
    const dt = this.lastFrame === null ? 0 : frameStep((now - this.lastFrame) / 1000);
    this.lastFrame = now;
    this.elapsed += dt;
    this.update(dt, this.elapsed);
    this.renderer?.render(this.scene, this.camera);
    this.frames++;
  }

  setPaused(paused: boolean): void {
    if (paused === this.paused) return;
    this.paused = paused;
    if (paused) {
      this.stopFraming();
      return;
    }
    // The first frame after a pause starts the clock again.
    this.lastFrame = null;
    this.startFrames();
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.stopFraming();
    this.disposeScene();
    // The context goes now, not whenever the page's garbage is collected: a hidden pet holds none.
    this.renderer?.dispose();
    this.renderer?.forceContextLoss();
    this.renderer = null;
  }

  protected disposeScene(): void {
    if (!this.model) return;
    disposeTree(this.model);
    this.scene.remove(this.model);
    this.model = null;
  }
}

/** Disposes every geometry, material and material texture under the object. */
export function disposeTree(root: Object3D): void {
  root.traverse((object) => {
    if (!(object instanceof Mesh)) return;
    object.geometry.dispose();
    const materials: Material[] = Array.isArray(object.material)
      ? object.material
      : [object.material];
    for (const material of materials) {
      for (const value of Object.values(material)) {
        if (value && typeof value === 'object' && (value as Texture).isTexture)
          (value as Texture).dispose();
      }
      material.dispose();
    }
  });
}
