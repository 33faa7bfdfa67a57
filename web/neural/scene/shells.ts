// The two translucent hemisphere shells, shaped by the same radius function
// that places the nodes, lit only at their rims.

import { DoubleSide, Group, Mesh, ShaderMaterial, SphereGeometry } from "three";
import { HEMISPHERE_HALF_GAP, SHELL_RADIUS, shellRadiusFactor } from "../model/layout";
import { SHELL_FRAGMENT, SHELL_VERTEX } from "./pointShaders";

function hemisphereGeometry(side: 1 | -1): SphereGeometry {
  const geometry = new SphereGeometry(1, 56, 40);
  const pos = geometry.getAttribute("position");
  for (let i = 0; i < pos.count; i++) {
    const x = Math.abs(pos.getX(i));
    const y = pos.getY(i);
    const z = pos.getZ(i);
    const len = Math.hypot(x, y, z) || 1;
    const ux = x / len;
    const uy = y / len;
    const uz = z / len;
    const r = SHELL_RADIUS * shellRadiusFactor(ux, uy, uz);
    pos.setXYZ(i, side * (ux * r + HEMISPHERE_HALF_GAP), uy * r, uz * r);
  }
  geometry.computeVertexNormals();
  return geometry;
}

export function hemisphereShells(): Group {
  const group = new Group();
  for (const side of [1, -1] as const) {
    const material = new ShaderMaterial({
      vertexShader: SHELL_VERTEX,
      fragmentShader: SHELL_FRAGMENT,
      uniforms: { uOpacity: { value: 0.3 } },
      transparent: true,
      side: DoubleSide,
      // translucent skins: writing depth would hide every node inside them
      depthWrite: false,
    });
    const mesh = new Mesh(hemisphereGeometry(side), material);
    mesh.frustumCulled = false;
    group.add(mesh);
  }
  return group;
}
