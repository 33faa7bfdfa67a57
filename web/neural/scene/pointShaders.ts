// Shaders of the three point clouds. Every smoothstep takes its lower edge
// first: reversed edges are undefined in GLSL and give 0 on many drivers.

/** Screen size of a point sprite: size × pixel ratio × 240 / view depth. */
const POINT_SIZE = /* glsl */ `
  vec4 mvPosition = modelViewMatrix * vec4(position, 1.0);
  gl_PointSize = pointSize * uDpr * 240.0 / max(-mvPosition.z, 0.001);
  gl_Position = projectionMatrix * mvPosition;
`;

const SPRITE_DISTANCE = /* glsl */ `
  float d = length(gl_PointCoord - vec2(0.5));
  if (d > 0.5) discard;
`;

export const NODE_VERTEX = /* glsl */ `
  uniform float uDpr;
  uniform float uDim;
  attribute vec3 aColor;
  attribute float aSize;
  attribute float aGlow;
  attribute float aSelect;
  varying vec3 vColor;
  varying float vGlow;
  varying float vSelect;
  void main() {
    float pointSize = aSize * (1.0 + 1.2 * aGlow + 0.9 * aSelect);
    ${POINT_SIZE}
    vColor = aColor * uDim;
    vGlow = aGlow;
    vSelect = aSelect;
  }
`;

export const NODE_FRAGMENT = /* glsl */ `
  varying vec3 vColor;
  varying float vGlow;
  varying float vSelect;
  void main() {
    ${SPRITE_DISTANCE}
    float core = 1.0 - smoothstep(0.10, 0.5, d);
    float halo = 0.55 * (1.0 - smoothstep(0.26, 0.5, d));
    float alpha = (core + halo * (0.6 + vGlow)) * (0.75 + 0.25 * vGlow + 0.15 * vSelect);
    gl_FragColor = vec4(vColor + vec3(0.45 * vGlow + 0.35 * vSelect), alpha);
  }
`;

export const PULSE_VERTEX = /* glsl */ `
  uniform float uDpr;
  attribute vec3 aColor;
  attribute float aSize;
  varying vec3 vColor;
  void main() {
    float pointSize = aSize;
    ${POINT_SIZE}
    vColor = aColor;
  }
`;

export const PULSE_FRAGMENT = /* glsl */ `
  varying vec3 vColor;
  void main() {
    ${SPRITE_DISTANCE}
    gl_FragColor = vec4(vColor + vec3(0.55), 1.0 - smoothstep(0.04, 0.5, d));
  }
`;

export const DECOR_VERTEX = /* glsl */ `
  uniform float uDpr;
  attribute vec3 aColor;
  attribute float aSeed;
  varying vec3 vColor;
  varying float vSeed;
  void main() {
    float pointSize = 1.7 + 1.7 * aSeed;
    ${POINT_SIZE}
    vColor = aColor;
    vSeed = aSeed;
  }
`;

export const DECOR_FRAGMENT = /* glsl */ `
  uniform float uTime;
  uniform float uDecorDim;
  varying vec3 vColor;
  varying float vSeed;
  void main() {
    ${SPRITE_DISTANCE}
    float breath = 0.55 + 0.45 * sin(0.5 * uTime + 6.283185307 * vSeed);
    gl_FragColor = vec4(vColor, (1.0 - smoothstep(0.05, 0.5, d)) * (0.11 + 0.17 * breath) * uDecorDim);
  }
`;

export const SHELL_VERTEX = /* glsl */ `
  varying vec3 vNormal;
  varying vec3 vView;
  void main() {
    vec4 mvPosition = modelViewMatrix * vec4(position, 1.0);
    vNormal = normalize(normalMatrix * normal);
    vView = normalize(-mvPosition.xyz);
    gl_Position = projectionMatrix * mvPosition;
  }
`;

export const SHELL_FRAGMENT = /* glsl */ `
  uniform float uOpacity;
  varying vec3 vNormal;
  varying vec3 vView;
  void main() {
    float rim = pow(1.0 - abs(dot(normalize(vNormal), normalize(vView))), 2.2);
    vec3 colour = mix(vec3(0.24, 0.42, 0.86), vec3(0.55, 0.72, 1.0), rim);
    gl_FragColor = vec4(colour, rim * uOpacity + 0.012);
  }
`;
