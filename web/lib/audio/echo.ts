// A feedback echo: a send into a delay that feeds itself back, its wet signal
// into `into`. The start-up chime and the war room's music both ring with one.

export interface EchoShape {
  delaySeconds: number;
  /** the longest delay the node allows */
  maxDelaySeconds: number;
  feedback: number;
  wet: number;
}

export interface Echo {
  /** what is connected here is echoed */
  send: GainNode;
  /** every node of the echo, for disconnecting */
  nodes: AudioNode[];
}

export function buildEcho(ctx: BaseAudioContext, into: AudioNode, shape: EchoShape): Echo {
  const send = ctx.createGain();
  send.gain.value = 1;
  const delay = ctx.createDelay(shape.maxDelaySeconds);
  delay.delayTime.value = shape.delaySeconds;
  const feedback = ctx.createGain();
  feedback.gain.value = shape.feedback;
  const wet = ctx.createGain();
  wet.gain.value = shape.wet;
  send.connect(delay);
  delay.connect(feedback);
  feedback.connect(delay);
  delay.connect(wet);
  wet.connect(into);
  return { send, nodes: [send, delay, feedback, wet] };
}
