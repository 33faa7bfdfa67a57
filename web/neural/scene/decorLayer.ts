// The decorative field on the GPU: one point cloud and one line object, never
// picked, never counted; only two uniforms and one opacity change per frame.

import { AdditiveBlending, BufferAttribute, BufferGeometry, LineBasicMaterial, LineSegments, Points, type Object3D, type ShaderMaterial } from "three";
import { additiveShader } from "./buffers";
import { decorField } from "./decorField";
import { DECOR_FRAGMENT, DECOR_VERTEX } from "./pointShaders";

const FIBRE_OPACITY = 0.16;

const unpickable = (object: Object3D) => {
  object.frustumCulled = false;
  object.raycast = () => undefined;
};

export class DecorLayer {
  readonly neurons: Points<BufferGeometry, ShaderMaterial>;
  readonly fibres: LineSegments<BufferGeometry, LineBasicMaterial>;

  constructor(pixelRatio: number) {
    const field = decorField();
    const cloud = new BufferGeometry();
    cloud.setAttribute("position", new BufferAttribute(field.neuronPositions, 3));
    cloud.setAttribute("aColor", new BufferAttribute(field.neuronColors, 3));
    cloud.setAttribute("aSeed", new BufferAttribute(field.neuronSeeds, 1));
    this.neurons = new Points(cloud, additiveShader(DECOR_VERTEX, DECOR_FRAGMENT, { uTime: { value: 0 }, uDpr: { value: pixelRatio }, uDecorDim: { value: 1 } }));
    const lines = new BufferGeometry();
    lines.setAttribute("position", new BufferAttribute(field.fibrePositions, 3));
    lines.setAttribute("color", new BufferAttribute(field.fibreColors, 3));
    this.fibres = new LineSegments(lines, new LineBasicMaterial({ vertexColors: true, transparent: true, opacity: FIBRE_OPACITY, blending: AdditiveBlending, depthWrite: false }));
    unpickable(this.neurons);
    unpickable(this.fibres);
  }

  get objects(): Object3D[] {
    return [this.neurons, this.fibres];
  }

  get pixelRatio(): number {
    return this.neurons.material.uniforms.uDpr.value;
  }

  setVisible(on: boolean): void {
    this.neurons.visible = on;
    this.fibres.visible = on;
  }

  /** Breathing time in seconds and the dim factor while pulses travel. */
  drive(time: number, dim: number): void {
    this.neurons.material.uniforms.uTime.value = time;
    this.neurons.material.uniforms.uDecorDim.value = dim;
    this.fibres.material.opacity = FIBRE_OPACITY * dim;
  }

  dispose(): void {
    for (const object of [this.neurons, this.fibres]) {
      object.removeFromParent();
      object.geometry.dispose();
      object.material.dispose();
    }
  }
}
