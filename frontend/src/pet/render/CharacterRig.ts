// The character's life, frame by frame: breathing and floating by mood, tilt and turn (idle
// swing, hover spin, manual rotation with coasting), blinking, looking at the mouse, glowing,
// cheeks, a talking mouth, swinging arms, the bubbles and the flying speech. It works on any
// model; parts it cannot find are left alone.
import { Vector2, Vector3, type Material, type Object3D, type Scene } from 'three';
import { BubbleField } from './bubbles';
import {
  MOOD_PROFILES,
  ROTATION,
  TAP_DURATION,
  approach,
  armSwing,
  clamp,
  easeProfile,
  mouthRatio,
  talkAmount,
  talkLength,
  tapCurve,
  type MoodProfile,
  type PetMood,
} from './profiles';
import { SpeechEmitter } from './speech';

const BLINK_LENGTH = 0.16;
const LID_TRAVEL = 0.42;

type Glowing = Material & { emissiveIntensity?: number; opacity: number; transparent: boolean };

function materialOf(object: Object3D | null): Glowing | null {
  const material = (object as (Object3D & { material?: Material | Material[] }) | null)?.material;
  if (!material) return null;
  return (Array.isArray(material) ? material[0] : material) as Glowing;
}

export class CharacterRig {
  private mood: PetMood = 'normal';
  profile: MoodProfile = { ...MOOD_PROFILES.normal };
  private readonly parts: Record<string, Object3D | null>;
  private readonly baseScale: number;
  private readonly baseHeight: number;
  private readonly mouthScale: Vector3 | null;
  private readonly lidHeights: [number, number];
  private readonly pupilRest: [Vector3 | null, Vector3 | null];
  private readonly bubbles: BubbleField;
  private readonly speech: SpeechEmitter | null;

  // motion state
  private tapLeft = 0;
  private dragging = false;
  private hovering = false;
  private autoRotate = true;
  private manual = false;
  yaw = 0;
  private pitch = 0;
  private velocity = 0;
  private resumeTimer = ROTATION.resumeDelay;
  private swingClock = 0;
  private blinkTimer = 0;
  private blinkLeft = -1;
  private readonly look = new Vector2();
  private readonly lookTarget = new Vector2();
  private cheekOpacity = 0.55;
  private mouthSize = 1;
  talkLength = 0;
  private talkLeft = -1;

  constructor(
    private readonly model: Object3D,
    scene: Scene,
  ) {
    const find = (name: string) => model.getObjectByName(name) ?? null;
    this.parts = Object.fromEntries(
      [
        'PetRoot',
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
      ].map((name) => [name, find(name)]),
    );
    this.baseScale = model.scale.x;
    this.baseHeight = model.position.y;
    this.mouthScale = this.parts.Mouth?.scale.clone() ?? null;
    this.lidHeights = [this.parts.Eyelid_L?.position.y ?? 0, this.parts.Eyelid_R?.position.y ?? 0];
    this.pupilRest = [
      this.parts.Eye_Pupil_L?.position.clone() ?? null,
      this.parts.Eye_Pupil_R?.position.clone() ?? null,
    ];
    for (const name of ['Cheek_L', 'Cheek_R']) {
      const material = materialOf(this.parts[name]);
      if (material) {
        material.transparent = true;
        material.opacity = 0.62;
      }
    }
    this.bubbles = new BubbleField(scene);
    const mouth = this.parts.Mouth;
    this.speech = mouth ? new SpeechEmitter(scene, mouth, this.parts.PetRoot ?? model) : null;
  }

  /** A model without a mouth can neither talk nor report that it is ready. */
  get canSpeak(): boolean {
    return this.speech !== null;
  }

  get speechIdle(): boolean {
    return this.speech?.idle ?? true;
  }

  get emittedCharacters(): number {
    return this.speech?.emitted ?? 0;
  }

  setMood(mood: PetMood): void {
    this.mood = mood;
    this.bubbles.setMood(mood);
  }

  setDragging(dragging: boolean): void {
    if (this.dragging && !dragging) this.lookTarget.set(0, 0);
    this.dragging = dragging;
  }

  setHovering(hovering: boolean): void {
    if (this.hovering && !hovering) {
      this.swingClock = Math.asin(clamp(this.yaw / ROTATION.swingAmp, -1, 1)) / ROTATION.swingSpeed;
    }
    this.hovering = hovering;
  }

  setAutoRotate(on: boolean): void {
    this.autoRotate = on;
    if (on) this.resumeTimer = ROTATION.resumeDelay;
  }

  playTapReaction(): void {
    this.tapLeft = TAP_DURATION;
  }

  showSpeech(text: string): void {
    if (!this.speech) return;
    this.talkLength = talkLength(text);
    this.talkLeft = this.talkLength;
    this.speech.show(text);
  }

  lookAt(x: number, y: number): void {
    this.lookTarget.set(clamp(x, -1, 1), clamp(y, -1, 1));
  }

  beginManualRotate(): void {
    this.manual = true;
    this.yaw = this.model.rotation.y;
    this.velocity = 0;
    this.resumeTimer = 0;
  }

  rotateBy(dx: number, dy: number): void {
    const step = dx * ROTATION.dragSensitivity;
    this.yaw += step;
    this.velocity = step * 60;
    this.pitch = clamp(
      this.pitch + dy * ROTATION.dragSensitivity,
      -ROTATION.pitchLimit,
      ROTATION.pitchLimit,
    );
  }

  endManualRotate(): void {
    this.manual = false;
    this.resumeTimer = 0;
  }

  /** The lighter way for a software renderer: bubbles without their see-through pass. */
  lighten(): void {
    this.bubbles.dropTransmission();
  }

  /** The mouth's talk amount now (0 when silent). */
  get talk(): number {
    return talkAmount(this.talkLeft, this.talkLength);
  }

  update(dt: number, t: number): void {
    const p = (this.profile = easeProfile(this.profile, MOOD_PROFILES[this.mood], dt));
    const model = this.model;

    // Body: breathing, floating and the tap bounce.
    const tap = tapCurve(this.tapLeft);
    this.tapLeft = Math.max(0, this.tapLeft - dt);
    const breathe = 1 + Math.sin(t * p.breatheSpeed) * p.breatheAmp;
    model.scale.setScalar(this.baseScale * p.scale * breathe * tap.scale);
    model.position.y =
      this.baseHeight + Math.sin(t * p.breatheSpeed * 0.62) * p.floatAmp + tap.lift;

    // Tilt.
    const rot = model.rotation;
    if (this.manual) {
      rot.z = approach(rot.z, this.pitch, 12 * dt);
      rot.x = approach(rot.x, 0, 8 * dt);
    } else if (this.dragging) {
      rot.z = approach(rot.z, -this.look.x * 0.3, 8 * dt);
      rot.x = approach(rot.x, this.look.y * 0.18, 8 * dt);
    } else {
      this.pitch = approach(this.pitch, 0, 2 * dt);
      rot.z = approach(
        rot.z,
        Math.sin(t * p.breatheSpeed * 0.5) * p.swayAmp * 0.35 + this.pitch,
        5 * dt,
      );
      rot.x = approach(rot.x, -this.look.y * 0.16, 5 * dt);
    }

    // Turn.
    if (this.manual) {
      rot.y = this.yaw;
    } else {
      if (Math.abs(this.velocity) > 0.0001) {
        this.yaw += this.velocity * dt;
        this.velocity *= 0.06 ** dt;
      } else {
        this.velocity = 0;
      }
      this.resumeTimer += dt;
      if (this.resumeTimer >= ROTATION.resumeDelay) {
        if (this.hovering && this.autoRotate) {
          this.yaw += ROTATION.autoSpeed * dt;
          rot.y = this.yaw;
        } else {
          this.swingClock += dt;
          const swing =
            Math.sin(this.swingClock * ROTATION.swingSpeed) * ROTATION.swingAmp +
            this.look.x * 0.25;
          rot.y = approach(rot.y, swing, 2.5 * dt);
          this.yaw = rot.y;
        }
      } else {
        rot.y = approach(rot.y, this.yaw + this.look.x * 0.42, 5 * dt);
      }
    }

    // Blink.
    this.blinkTimer += dt;
    if (this.blinkLeft < 0 && this.blinkTimer >= p.blinkInterval) {
      this.blinkLeft = BLINK_LENGTH;
      this.blinkTimer = 0;
    }
    let blink = 0;
    if (this.blinkLeft >= 0) {
      blink = Math.sin((1 - this.blinkLeft / BLINK_LENGTH) * Math.PI);
      this.blinkLeft -= dt;
      if (this.blinkLeft < 0) this.blinkLeft = -1;
    }
    const closure = Math.min(1, p.eyelidBase + blink);
    if (this.parts.Eyelid_L)
      this.parts.Eyelid_L.position.y = this.lidHeights[0] - closure * LID_TRAVEL;
    if (this.parts.Eyelid_R)
      this.parts.Eyelid_R.position.y = this.lidHeights[1] - closure * LID_TRAVEL;

    // Look.
    this.look.lerp(this.lookTarget, Math.min(1, 6 * dt));
    (['Eye_Pupil_L', 'Eye_Pupil_R'] as const).forEach((name, i) => {
      const pupil = this.parts[name];
      const rest = this.pupilRest[i];
      if (!pupil || !rest) return;
      pupil.position.set(rest.x, rest.y + this.look.y * 0.05, rest.z - this.look.x * 0.06);
    });

    // Mood visuals.
    const tip = materialOf(this.parts.Antenna_Tip);
    if (tip && typeof tip.emissiveIntensity === 'number') tip.emissiveIntensity = p.glowStrength;
    const cheerful = this.mood === 'happy' || this.mood === 'excited';
    this.cheekOpacity += ((cheerful ? 0.9 : 0.55) - this.cheekOpacity) * 0.08;
    for (const name of ['Cheek_L', 'Cheek_R']) {
      const material = materialOf(this.parts[name]);
      if (material) material.opacity = this.cheekOpacity;
    }
    this.mouthSize += (mouthRatio(this.mood) - this.mouthSize) * 0.08;

    // Talking.
    const talk = this.talk;
    if (this.talkLeft >= 0) this.talkLeft -= dt;
    const mouth = this.parts.Mouth;
    if (mouth && this.mouthScale) {
      mouth.scale.set(
        this.mouthScale.x * this.mouthSize * (1 - 0.18 * talk),
        this.mouthScale.y * this.mouthSize * (1 + 0.55 * talk),
        this.mouthScale.z * this.mouthSize,
      );
    }

    // Arms.
    const { amp, freq } = armSwing(this.mood);
    if (this.parts.Arm_L) this.parts.Arm_L.rotation.x = Math.sin(t * freq) * amp;
    if (this.parts.Arm_R) this.parts.Arm_R.rotation.x = Math.sin(t * freq + Math.PI) * amp;

    this.bubbles.update(dt, t, this.hovering);
    this.speech?.update(dt);
  }

  dispose(): void {
    this.bubbles.dispose();
    this.speech?.dispose();
  }
}
