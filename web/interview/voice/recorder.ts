/** What the input bar's microphone button drives: a clip recorder or a streaming one. */
export interface DictationRecorder {
  readonly recording: boolean;
  start(): Promise<void>;
  /** The recognised text; an empty text when nothing was heard. */
  stopAndTranscribe(): Promise<string>;
  cancel(): void;
  dispose(): void;
}
