// What the page and the voice detector's model worker say to each other.

/** Where the model and the runtime's WebAssembly are fetched from. */
export interface ModelSource {
  modelUrl: string;
  wasmBase: string;
}

export type ModelRequest =
  | ({ kind: "load" } & ModelSource)
  /** One 512-sample frame at 16 kHz; answered in the order sent. */
  | { kind: "frame"; samples: Float32Array }
  /** Forgets what the model heard: the next frame starts a new stretch of audio. */
  | { kind: "reset" };

export type ModelReply =
  | { kind: "loaded" }
  /** The model could not be loaded; this worker is of no further use. */
  | { kind: "loadFailed"; message: string }
  | { kind: "probability"; isSpeech: number }
  | { kind: "frameFailed"; message: string };
