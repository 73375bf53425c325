// The pet's 3D view: the generic renderer with the character's life and its skins.
import type { Group } from 'three';
import { CharacterRig } from './CharacterRig';
import { PetRenderer, type PetRendererOptions } from './PetRenderer';
import { moodOf, type PetMood } from './profiles';
import { applySkin, recordMaterials, type SkinRecord } from './skins';

export class PetCharacterRenderer extends PetRenderer {
  private rig: CharacterRig | null = null;
  private skinRecord: SkinRecord | null = null;
  private mood: PetMood = 'normal';
  private skin = 'light';
  private dragging = false;
  private hovering = false;
  private autoRotate = true;

  constructor(options: PetRendererOptions) {
    super(options);
  }

  protected override prepare(model: Group): void {
    this.skinRecord = recordMaterials(model);
    const rig = new CharacterRig(model, this.scene);
    rig.setMood(this.mood);
    rig.setDragging(this.dragging);
    rig.setHovering(this.hovering);
    rig.setAutoRotate(this.autoRotate);
    this.rig = rig;
    applySkin(model, this.skinRecord, this.skin);
  }

  protected override update(dt: number, t: number): void {
    this.rig?.update(dt, t);
  }

  protected override lighten(): void {
    this.rig?.lighten();
  }

  setMood(mood: string): void {
    this.mood = moodOf(mood);
    this.rig?.setMood(this.mood);
  }

  setSkin(name: string): void {
    this.skin = name;
    if (this.model && this.skinRecord) applySkin(this.model, this.skinRecord, name);
  }

  setDragging(dragging: boolean): void {
    this.dragging = dragging;
    this.rig?.setDragging(dragging);
  }

  playTapReaction(): void {
    this.rig?.playTapReaction();
  }

  showSpeech(text: string): void {
    this.rig?.showSpeech(text);
  }

  canSpeak(): boolean {
    return this.rig?.canSpeak ?? false;
  }

  lookAt(x: number, y: number): void {
    this.rig?.lookAt(x, y);
  }

  beginManualRotate(): void {
    this.rig?.beginManualRotate();
  }

  rotateBy(dx: number, dy: number): void {
    this.rig?.rotateBy(dx, dy);
  }

  endManualRotate(): void {
    this.rig?.endManualRotate();
  }

  setAutoRotate(on: boolean): void {
    this.autoRotate = on;
    this.rig?.setAutoRotate(on);
  }

  setHovering(hovering: boolean): void {
    this.hovering = hovering;
    this.rig?.setHovering(hovering);
  }

  /** What tests and diagnostics may read about the running character. */
  get state(): {
    emitted: number;
    speechIdle: boolean;
    talkLength: number;
    frames: number;
    light: boolean;
  } {
    return {
      emitted: this.rig?.emittedCharacters ?? 0,
      speechIdle: this.rig?.speechIdle ?? true,
      talkLength: this.rig?.talkLength ?? 0,
      frames: this.frames,
      light: this.light,
    };
  }

  override dispose(): void {
    this.rig?.dispose();
    this.rig = null;
    super.dispose();
  }
}
