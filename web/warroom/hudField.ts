// The part of the war-room stage the HUD leaves free (its pieces marked
// data-hud-edge): where the 2D painters put their nodes and where the 3D
// scene is drawn at all.
import type { Rect } from "./paint/frame";

const FIELD_MARGIN = 8;

/**
 * The part of `frame` (the stage, or a canvas covering it) no HUD piece
 * covers: below the pieces marked "top", right of the "left" ones, left of
 * the "right" ones, above the "bottom" ones; in CSS pixels from its corner.
 */
export function freeField(frame: HTMLElement, stage: ParentNode): Rect {
  const box = frame.getBoundingClientRect();
  let left = 0;
  let top = 0;
  let right = frame.clientWidth;
  let bottom = frame.clientHeight;
  for (const piece of stage.querySelectorAll<HTMLElement>("[data-hud-edge]")) {
    const r = piece.getBoundingClientRect();
    if (r.width === 0 || r.height === 0) continue;
    const edge = piece.dataset.hudEdge;
    if (edge === "top") top = Math.max(top, r.bottom - box.top + FIELD_MARGIN);
    else if (edge === "left") left = Math.max(left, r.right - box.left + FIELD_MARGIN);
    else if (edge === "right") right = Math.min(right, r.left - box.left - FIELD_MARGIN);
    else if (edge === "bottom") bottom = Math.min(bottom, r.top - box.top - FIELD_MARGIN);
  }
  return { x: left, y: top, width: Math.max(0, right - left), height: Math.max(0, bottom - top) };
}

/**
 * Calls `changed` with the stage's free field now and whenever it changes:
 * the stage resized, a HUD piece come, gone or resized. Returns the call that
 * stops watching. Nothing runs while nothing changes.
 */
export function watchFreeField(stage: HTMLElement, changed: (field: Rect) => void): () => void {
  let last = "";
  const measure = () => {
    const field = freeField(stage, stage);
    const key = `${field.x},${field.y},${field.width},${field.height}`;
    if (key === last) return;
    last = key;
    changed(field);
  };
  const sizes = new ResizeObserver(measure);
  // the HUD, the note and the music widget are the stage's own children; their pieces come and go with them
  const follow = () => {
    sizes.disconnect();
    sizes.observe(stage);
    for (const piece of stage.querySelectorAll("[data-hud-edge]")) sizes.observe(piece);
    measure();
  };
  const children = new MutationObserver(follow);
  children.observe(stage, { childList: true });
  follow();
  return () => {
    children.disconnect();
    sizes.disconnect();
  };
}
