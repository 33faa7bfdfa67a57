// What a page holds outside its own heap is let go when the page goes (a
// reload, a restarted page): the web view keeps an audio context nobody
// closed, with its audio thread and pipeline, and a microphone capture nobody
// stopped, alive after the page that made them is gone.

const releases = new Set<() => void>();
let listening = false;

function pageGoes(event: Event): void {
  // a page kept to be shown again keeps what it holds
  if ((event as PageTransitionEvent).persisted) return;
  for (const release of [...releases]) {
    releases.delete(release);
    try {
      release();
    } catch {
      // the others are let go all the same
    }
  }
}

/** Runs `release` when the page goes, unless the returned call came first. */
export function releaseWhenPageGoes(release: () => void): () => void {
  if (!listening && typeof window !== "undefined") {
    window.addEventListener("pagehide", pageGoes);
    listening = true;
  }
  releases.add(release);
  return () => {
    releases.delete(release);
  };
}
