// A renderer's canvas in its host, with the canvas's listeners, the watch on
// the host's size and the renderer's frame loop: let go of together, once,
// when the renderer is disposed, so neither renderer can forget one.
import type { FrameLoop } from "../../lib/render/frameLoop";
import { listen } from "./listen";

export class CanvasMount {
  private unlisten: () => void = () => {};
  private observer: ResizeObserver | undefined;
  private done = false;

  constructor(
    private readonly host: HTMLElement,
    private readonly canvas: HTMLCanvasElement,
    private readonly loop: FrameLoop,
  ) {
    Object.assign(canvas.style, { width: "100%", height: "100%", display: "block" });
    canvas.tabIndex = 0;
  }

  /** Whether the renderer has let go of it. */
  get released(): boolean {
    return this.done;
  }

  /** The canvas joins its host, its listeners on it and `onResize` watching the host's size. */
  attach(listeners: Parameters<typeof listen>[1], onResize: () => void): void {
    this.unlisten = listen(this.canvas, listeners);
    if (typeof ResizeObserver !== "undefined") {
      this.observer = new ResizeObserver(onResize);
      this.observer.observe(this.host);
    }
    this.host.appendChild(this.canvas);
  }

  /** The loop stops, the listeners and the watch go, `own` lets go of what is the renderer's own, and the canvas leaves the page; the first time only. */
  release(own: () => void): void {
    if (this.done) return;
    this.done = true;
    this.loop.stop();
    this.unlisten();
    this.observer?.disconnect();
    own();
    this.canvas.remove();
  }
}
