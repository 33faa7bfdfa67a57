// The camera and its orbit controls: presets, focus on a node, keyboard zoom
// within the orbit's distance limits, slow auto-rotation that any touch stops.

import { PerspectiveCamera, Vector3 } from "three";
import { OrbitControls } from "three/examples/jsm/controls/OrbitControls.js";
import type { Point3 } from "../model/layout";
import type { ViewKey } from "../stage/renderer";

const TARGET: Point3 = [0, 6, 0];
const HOME: Point3 = [150, 74, 178];
const VIEWS: Readonly<Record<string, Point3>> = {
  front: [0, 10, 252],
  back: [0, 10, -252],
  left: [-252, 10, 0],
  right: [252, 10, 0],
  // just off the vertical: straight above the target the orbit has no "up"
  top: [0, 282, 0.01],
};
export const MIN_DISTANCE = 70;
export const MAX_DISTANCE = 560;

export class CameraRig {
  readonly camera = new PerspectiveCamera(46, 1, 1, 2400);
  private readonly controls: OrbitControls;

  /**
   * Call before the canvas joins the page: the controls then hang their key
   * listener on the canvas itself, never on a document it could outlive.
   */
  constructor(
    canvas: HTMLCanvasElement,
    private readonly onChange: () => void = () => {},
  ) {
    this.camera.position.set(...HOME);
    this.camera.lookAt(...TARGET);
    this.controls = new OrbitControls(this.camera, canvas);
    Object.assign(this.controls, {
      enableDamping: true,
      dampingFactor: 0.08,
      rotateSpeed: 0.75,
      minDistance: MIN_DISTANCE,
      maxDistance: MAX_DISTANCE,
      enablePan: true,
      autoRotate: false,
      autoRotateSpeed: 0.55,
    });
    this.controls.target.set(...TARGET);
    this.controls.addEventListener("start", this.stopRotating);
    // a drag or a wheel turn moves the camera between frames: the scene must draw it
    this.controls.addEventListener("change", this.onChange);
    this.controls.update();
  }

  setView(key: ViewKey | string): void {
    this.controls.target.set(...TARGET);
    this.camera.position.set(...(VIEWS[key] ?? HOME));
    this.controls.update();
  }

  /** Looks at a point from the same direction, at most 190 and at least 80 units away. */
  focusOn(point: Point3): void {
    const target = new Vector3(...point);
    const distance = Math.min(this.camera.position.distanceTo(this.controls.target), 190);
    const direction = this.camera.position.clone().sub(this.controls.target).normalize();
    this.controls.target.copy(target);
    this.camera.position.copy(target).addScaledVector(direction, Math.max(80, 0.72 * distance));
    this.controls.autoRotate = false;
    this.controls.update();
  }

  /** Moves away (factor above 1) or closer, within the orbit's limits. */
  zoomBy(factor: number): void {
    const offset = this.camera.position.clone().sub(this.controls.target);
    const distance = Math.min(MAX_DISTANCE, Math.max(MIN_DISTANCE, offset.length() * factor));
    this.camera.position.copy(this.controls.target).addScaledVector(offset.normalize(), distance);
    this.controls.update();
  }

  setAutoRotate(on: boolean): void {
    this.controls.autoRotate = on;
  }

  setAspect(aspect: number): void {
    this.camera.aspect = aspect;
    this.camera.updateProjectionMatrix();
  }

  /** Per frame: damping and auto-rotation; true while the camera still moves. */
  update(): boolean {
    return this.controls.update();
  }

  place(): { position: Point3; target: Point3 } {
    const p = this.camera.position;
    const t = this.controls.target;
    return { position: [p.x, p.y, p.z], target: [t.x, t.y, t.z] };
  }

  dispose(): void {
    this.controls.removeEventListener("start", this.stopRotating);
    this.controls.removeEventListener("change", this.onChange);
    this.controls.dispose();
  }

  private readonly stopRotating = () => {
    this.controls.autoRotate = false;
  };
}
