// What a detected utterance becomes: text from the streaming recognition
// opened at its start, else from its samples uploaded as a WAV clip.
import { isStreamingAsrEnabled, openAsrStream, type AsrBridge, type AsrStreamSession } from "../streams/asrStream";
import { encodeWav } from "./wav";

/** Fewer streamed frames than this (about 160 ms) are not worth asking the stream for. */
const MIN_STREAMED_FRAMES = 5;

export interface UtteranceOptions {
  /** Streaming recognition is used when a bridge is given and the build allows it. */
  bridge?: AsrBridge;
  transcribe(clip: Blob): Promise<string>;
  submit(text: string): void;
  /** The partial text heard so far; an empty text clears it. */
  onPartial(text: string): void;
}

export interface UtteranceRecognizer {
  speechStart(): void;
  frame(samples: Float32Array): void;
  speechEnd(samples: Float32Array): void;
  /** The speech start was a misfire: its stream is closed and nothing is recognised. */
  misfire(): void;
  close(): void;
}

/** The utterance's samples uploaded as a WAV clip; what was heard is submitted unless the recognizer closed. */
function recogniseClip(options: UtteranceOptions, samples: Float32Array, closed: () => boolean): void {
  options
    .transcribe(encodeWav(samples))
    .then((text) => {
      if (!closed() && text.trim()) options.submit(text.trim());
    })
    .catch(() => undefined);
}

/** The utterance's stream stopped for its final text; a stream that heard nothing or failed gives way to the clip. */
function recogniseStreamed(options: UtteranceOptions, session: AsrStreamSession, samples: Float32Array, closed: () => boolean): void {
  session
    .stop()
    .then(
      (text) => {
        options.onPartial("");
        if (text.trim()) {
          if (!closed()) options.submit(text.trim());
        } else recogniseClip(options, samples, closed);
      },
      () => {
        options.onPartial("");
        recogniseClip(options, samples, closed);
      },
    )
    .finally(() => session.close());
}

export function createUtteranceRecognizer(options: UtteranceOptions): UtteranceRecognizer {
  const streaming = options.bridge !== undefined && isStreamingAsrEnabled();
  let current: AsrStreamSession | undefined;
  let opening = false;
  let inUtterance = false;
  let frames = 0;
  let closed = false;
  const isClosed = () => closed;

  return {
    speechStart() {
      inUtterance = true;
      if (!streaming || !options.bridge || current || opening || closed) return;
      frames = 0;
      opening = true;
      openAsrStream(options.bridge, { onPartial: (text) => options.onPartial(text) }).then(
        (session) => {
          opening = false;
          // a session that opens after its utterance ended would never be stopped
          if (closed || !inUtterance) session.close();
          else current = session;
        },
        () => {
          opening = false;
        },
      );
    },
    frame(samples) {
      if (!current) return;
      frames += 1;
      current.pushFrame(samples);
    },
    speechEnd(samples) {
      inUtterance = false;
      const session = current;
      current = undefined;
      if (session && frames >= MIN_STREAMED_FRAMES) return recogniseStreamed(options, session, samples, isClosed);
      session?.close();
      options.onPartial("");
      recogniseClip(options, samples, isClosed);
    },
    misfire() {
      // a stream still opening is closed when it opens, as after a speech end
      inUtterance = false;
      current?.close();
      current = undefined;
      options.onPartial("");
    },
    close() {
      closed = true;
      current?.close();
      current = undefined;
      options.onPartial("");
    },
  };
}
