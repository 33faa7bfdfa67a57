// How the figure moves from frame to frame: it breathes, blinks, glances
// about, sways its head and shapes its mouth to the lines spoken or to the
// live voice's level while it speaks or has just been woken, then eases into
// its rest pose and asks to be drawn no more.
import type { VRM } from "@pixiv/three-vrm";
import type * as THREE from "three";
import type { FrameDemand } from "../../lib/render/frameLoop";
import {
  BlinkClock,
  breathing,
  closedMouth,
  gazePoint,
  headSway,
  LevelFollower,
  liveliness,
  mouthShape,
  Saccades,
  VOWELS,
  type MouthWeights,
  type Rng,
  type SpeechLine,
} from "./motion";

export const RESTING_GAZE: readonly [number, number, number] = [0, 1.35, 1.6];
/** How long a wake (its first frame on stage, queued speech audio) keeps the figure moving without anything else to move it. */
const WAKE_MS = 800;

/** A morph target that closes the eyes, for a model without a blink expression. */
export interface BlinkShape {
  mesh: THREE.Mesh;
  index: number;
}

/** The posed figure's parts that move. */
export interface Figure {
  vrm: VRM;
  blinkShapes: BlinkShape[];
  gaze: THREE.Object3D;
  head: THREE.Object3D | null;
  spine: THREE.Object3D | null;
}

/** What a test build sees of the motion: frames drawn, the latest blink weight and mouth shapes. */
export interface MotionShown {
  frames: number;
  blink: number;
  mouth: MouthWeights;
}

export interface MotionOptions {
  rng: Rng;
  audioLevel?: () => number;
  draw(): void;
  setDemand(demand: FrameDemand): void;
}

export class FigureMotion {
  private readonly hasBlinkExpression: boolean;
  private readonly blinks: BlinkClock;
  private readonly saccades: Saccades;
  private readonly follower: LevelFollower | null;
  private lines: readonly SpeechLine[] | null = null;
  private speechAt: number;
  private speakingReply = false;
  // its first frame wakes it (after the shaders' compiling, or the start-up splash): the figure comes on stage moving, then rests
  private wokeAt: number | null = null;
  private quietSince: number | null = null;
  private lastBlink = -1;
  private last = -1;

  constructor(
    private readonly figure: Figure,
    private readonly shown: MotionShown,
    private readonly options: MotionOptions,
  ) {
    const expressions = figure.vrm.expressionManager;
    this.hasBlinkExpression = !!expressions?.getExpression("blink");
    const mountedAt = performance.now();
    this.blinks = new BlinkClock(options.rng, mountedAt);
    this.saccades = new Saccades(options.rng, mountedAt);
    this.follower = options.audioLevel ? new LevelFollower() : null;
    this.speechAt = mountedAt;
  }

  readonly frame = (t: number): void => {
    const { vrm, gaze, head, spine } = this.figure;
    const dt = this.last < 0 ? 16 : Math.min(200, Math.max(0, t - this.last));
    this.last = t;
    this.wokeAt ??= t;
    const opening = this.follower ? this.follower.step(this.options.audioLevel!(), t, dt) : null;
    const speaking = (this.lines !== null && this.lines.length > 0) || opening !== null;
    // it moves while there is a reason to, then eases into its rest pose and stands still
    if (speaking || this.speakingReply || t - this.wokeAt < WAKE_MS) this.quietSince = null;
    else this.quietSince ??= t;
    const life = this.quietSince === null ? 1 : liveliness(t - this.quietSince);
    if (spine) spine.rotation.x = life * breathing(t);
    this.setBlink(this.quietSince === null ? this.blinks.weight(t) : 0);
    const shift = this.saccades.step(t, dt);
    gaze.position.set(...gazePoint(RESTING_GAZE, { x: life * shift.x, y: life * shift.y }));
    this.setMouth(mouthShape(this.lines, t - this.speechAt, opening));
    const sway = headSway(t, speaking);
    if (head) {
      head.rotation.y = life * sway.yaw;
      head.rotation.x = life * sway.pitch;
    }
    vrm.update(dt / 1000);
    this.options.draw();
    this.shown.frames++;
    this.options.setDemand(life > 0 ? "animating" : "still");
  };

  /** Nothing was drawn for a while (a hidden page, a minimised window): the clock picks up with a fresh step. */
  readonly resume = (): void => {
    this.last = -1;
  };

  setSpeech(next: readonly SpeechLine[] | null): void {
    this.lines = next;
    this.speechAt = performance.now();
    this.wake();
  }

  /** Whether the interview's reply is being spoken: the figure moves for as long, gaps between words included. */
  setSpeaking(speaking: boolean): void {
    this.speakingReply = speaking;
    if (speaking) this.wake();
  }

  /** Something is about to sound: the figure moves, and rests again once all is quiet. */
  wake(): void {
    this.wokeAt = performance.now();
    this.options.setDemand("animating");
  }

  closeMouth(): void {
    this.setMouth(closedMouth());
  }

  private setMouth(mouth: MouthWeights): void {
    const expressions = this.figure.vrm.expressionManager;
    for (const v of VOWELS) expressions?.setValue(v, mouth[v]);
    this.shown.mouth = mouth;
  }

  private setBlink(w: number): void {
    this.shown.blink = w;
    if (Math.abs(w - this.lastBlink) <= 0.001) return;
    this.lastBlink = w;
    if (this.hasBlinkExpression) this.figure.vrm.expressionManager!.setValue("blink", w);
    else for (const s of this.figure.blinkShapes) if (s.mesh.morphTargetInfluences) s.mesh.morphTargetInfluences[s.index] = w;
  }
}
