// One animation-frame loop per renderer: starting it twice never doubles it,
// and it draws nothing while the page is hidden.

export class FrameLoop {
  private running = false;
  private request = 0;

  constructor(private readonly draw: (now: number) => void) {}

  get isRunning(): boolean {
    return this.running;
  }

  start(): void {
    if (this.running) return;
    this.running = true;
    this.request = requestAnimationFrame(this.tick);
  }

  stop(): void {
    this.running = false;
    cancelAnimationFrame(this.request);
  }

  private readonly tick = () => {
    if (!this.running) return;
    this.request = requestAnimationFrame(this.tick);
    if (!document.hidden) this.draw(performance.now());
  };
}
