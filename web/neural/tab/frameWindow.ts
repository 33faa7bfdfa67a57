// The frames of a stream that come faster than a view draws them, kept for
// its next turn: the newest `size` of those that may go, and every one that
// may not (a stream's end, say), in arrival order. Room for a new frame is
// made by dropping the oldest that may go; the window counts what it drops.

export interface TakenFrames<F> {
  /** What the window kept since the last take, oldest first. */
  frames: F[];
  /** How many it dropped meanwhile. */
  dropped: number;
}

export class FrameWindow<F> {
  private held: (F | undefined)[] = [];
  /** Held slots before it are empty. */
  private start = 0;
  private droppable = 0;
  private dropped = 0;

  constructor(
    readonly size: number,
    private readonly mayDrop: (frame: F) => boolean,
  ) {}

  get length(): number {
    return this.held.length - this.start;
  }

  push(frame: F): void {
    this.held.push(frame);
    if (!this.mayDrop(frame)) return;
    this.droppable += 1;
    if (this.droppable > this.size) this.dropOldest();
  }

  /** Everything kept, and the count dropped, since the last take; the window starts empty again. */
  take(): TakenFrames<F> {
    const taken = { frames: this.held.slice(this.start) as F[], dropped: this.dropped };
    this.clear();
    return taken;
  }

  clear(): void {
    this.held = [];
    this.start = 0;
    this.droppable = 0;
    this.dropped = 0;
  }

  private dropOldest(): void {
    let at = this.start;
    while (!this.mayDrop(this.held[at] as F)) at += 1;
    // the frames kept in front of it move up into its place
    for (let i = at; i > this.start; i--) this.held[i] = this.held[i - 1];
    this.held[this.start] = undefined;
    this.start += 1;
    this.droppable -= 1;
    this.dropped += 1;
    if (this.start * 2 > this.held.length) {
      this.held = this.held.slice(this.start);
      this.start = 0;
    }
  }
}
