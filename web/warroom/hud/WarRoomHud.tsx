// The heads-up display over every mode: decoration for a display wall,
// hidden from assistive technology and not interactive. It re-renders on its
// 1.4 s tick and when the snapshot changes; the frame-rate meter only counts.
import { useEffect, useRef, useState, type CSSProperties } from "react";
import { drawingQuality } from "../../lib/render/drawingQuality";
import { FULL_RATES, startFrameLoop, type FrameLoop } from "../../lib/render/frameLoop";
import { WAR_3D_MODES, cut, type WarRoomModeKey, type WarSnapshot } from "../modes";
import {
  FrameRateMeter,
  HUD_TICK_MS,
  agentArray,
  clockText,
  codeFileName,
  dataLabel,
  hudCounts,
  hudEvent,
  pipeline,
  pushEvent,
  sparkLit,
  tokenRate,
  twoDigits as two,
  type HudEvent,
} from "./model";
import { WAR_EVENT_VERBS, WAR_MODE_TEXTS, warKindLabel, warStateBadge } from "./texts";

const pick = <T,>(list: readonly T[]) => list[Math.floor(Math.random() * list.length)];

function randomEvent(snapshot: WarSnapshot): HudEvent | undefined {
  if (snapshot.nodes.length === 0) return undefined;
  return hudEvent(pick(snapshot.nodes), pick(WAR_EVENT_VERBS), new Date());
}

export interface WarRoomHudProps {
  mode: WarRoomModeKey;
  data: WarSnapshot;
  dataMode: string;
}

export function WarRoomHud({ mode, data, dataMode }: WarRoomHudProps) {
  const [k, setK] = useState(0);
  const [events, setEvents] = useState<HudEvent[]>(() => {
    const first = randomEvent(data);
    return first ? [first] : [];
  });
  const latest = useRef(data);
  latest.current = data;
  const meter = useRef(new FrameRateMeter());
  const meterLoop = useRef<FrameLoop | undefined>(undefined);

  useEffect(() => {
    const timer = setInterval(() => {
      setK((n) => n + 1);
      const event = randomEvent(latest.current);
      if (event) setEvents((list) => pushEvent(list, event));
    }, HUD_TICK_MS);
    return () => clearInterval(timer);
  }, []);

  // the meter counts at the rates the room draws at (a 3D mode's may be a software renderer's):
  // faster, it would wake the page for frames the room does not draw, and count them
  const rates = WAR_3D_MODES.has(mode) ? drawingQuality().tourRates : FULL_RATES;
  useEffect(() => {
    meter.current.restart();
    const loop = startFrameLoop(
      (now) => meter.current.frame(now),
      () => meter.current.restart(),
      "animating",
      rates,
    );
    meterLoop.current = loop;
    return () => loop.stop();
  }, [rates]);

  // an empty room draws none, so neither does the meter
  const empty = data.nodes.length === 0;
  useEffect(() => {
    meterLoop.current?.setDemand(empty ? "still" : "animating");
  }, [empty, rates]);

  const text = WAR_MODE_TEXTS[mode];
  const nodes = data.nodes;
  const agents = agentArray(nodes, k);
  const stages = pipeline(nodes, text.stages, k);
  const counts = hudCounts(nodes);

  return (
    <div className="whud" aria-hidden="true">
      <div className="whud-head" data-hud-edge="top">
        <div className="whud-title">
          <h2>
            {text.en.split(" ").map((word, i) => (
              <span key={i}>{word}</span>
            ))}
            <em>{text.zh}</em>
          </h2>
          <p>{text.sub}</p>
        </div>
        <div className="whud-headright">
          <span className="whud-pill">{dataLabel(dataMode)}</span>
          <span className="whud-clock">{clockText(new Date())}</span>
        </div>
      </div>

      <div className="whud-panel whud-left" data-hud-edge="left">
        <div className="whud-ptitle">
          <b>01</b> 子AGENT阵列 · ARRAY <span>{agents.length} ONLINE</span>
        </div>
        {agents.length === 0 ? (
          <div className="whud-empty">等待节点接入…</div>
        ) : (
          agents.map(({ node, hue, progress }, p) => {
            const badge = warStateBadge(node.state);
            return (
              <div key={node.id} className="whud-agent" style={{ "--ah": hue } as CSSProperties}>
                <div className="whud-agent-top">
                  <span className="whud-dot" />
                  <b data-whole>{cut(node.label, 12)}</b>
                  <span className="whud-badge" style={{ color: badge.colour, borderColor: `${badge.colour}66` }}>
                    {badge.text}
                  </span>
                  <span className="whud-idx">A{two(p + 1)}</span>
                </div>
                <div className="whud-agent-mid">
                  <span>
                    {warKindLabel(node.kind)} · {badge.text === "IDLE" ? "待命池空闲" : "任务推进中"}
                  </span>
                  <span>{progress}%</span>
                </div>
                <div className="whud-bar">
                  <i style={{ width: `${progress}%` }} />
                </div>
                <div className="whud-sparks">
                  {Array.from({ length: 22 }, (_, v) => (
                    <i key={v} style={{ opacity: sparkLit(k, p, v) ? 1 : 0.15 }} />
                  ))}
                </div>
              </div>
            );
          })
        )}
      </div>

      <div className="whud-panel whud-right" data-hud-edge="right">
        <div className="whud-ptitle">
          <b>02</b> 工序流水 · PIPELINE <span>{stages.length} STAGES</span>
        </div>
        {stages.map((stage, g) => {
          const run = stage.state === "RUN";
          return (
            <div key={g} className={run ? "whud-stage run" : "whud-stage"}>
              <span className="whud-stage-idx">{two(g + 1)}</span>
              <div className="whud-stage-main">
                <b>{stage.name}</b>
                <div className="whud-bar">
                  <i style={{ width: `${stage.load}%` }} />
                </div>
              </div>
              <span className={run ? "whud-stage-state run" : "whud-stage-state"}>{stage.state}</span>
              <span className="whud-stage-pct">{stage.load}%</span>
            </div>
          );
        })}
        <div className="whud-ptitle" style={{ marginTop: 10 }}>
          <b>03</b> 星核遥测 · TELEMETRY
        </div>
        <div className="whud-tele">
          <div>
            <b>{counts.active}</b>
            <span>ACTIVE</span>
          </div>
          <div>
            <b>{meter.current.rate}</b>
            <span>FPS</span>
          </div>
          <div>
            <b>{tokenRate(k)}</b>
            <span>TOK/S</span>
          </div>
          <div>
            <b>{counts.nodes}</b>
            <span>NODES</span>
          </div>
        </div>
      </div>

      <div className="whud-bottom" data-hud-edge="bottom">
        <div className="whud-panel whud-events">
          <div className="whud-ptitle">
            <b>05</b> 事件流 · EVENT STREAM <span>LIVE</span>
          </div>
          {events.length === 0 ? (
            <div className="whud-empty">事件流待命…</div>
          ) : (
            events.map((ev, i) => (
              <div key={i} className="whud-ev">
                <span className="whud-ev-ts">{ev.ts}</span>
                <span className="whud-ev-who" data-whole>
                  {ev.who}
                </span>
                <span className="whud-ev-verb">{ev.verb}</span>
                <span className="whud-ev-note">{ev.note}</span>
              </div>
            ))
          )}
        </div>
        <div className="whud-panel whud-code">
          <div className="whud-ptitle">
            <b>06</b> 执行代码 · {codeFileName(text.code[0])} <span> {mode.toUpperCase()}.PY</span>
          </div>
          <pre>
            {text.code.map((line, i) => (
              <div key={i} className={line.trimStart().startsWith("#") ? "cm" : undefined}>
                <span className="ln">{two(i + 1)}</span>
                {line}
              </div>
            ))}
            <div className="cursor-line">
              <span className="ln">{two(text.code.length + 1)}</span>▊<span className="cursor" />
            </div>
          </pre>
        </div>
        <div className="whud-panel whud-delivered">
          <div className="whud-ptitle">
            <b>07</b> 任务统计 · BOARD
          </div>
          <div className="whud-tele big">
            <div>
              <b>{counts.done}</b>
              <span>DONE</span>
            </div>
            <div>
              <b>{counts.run}</b>
              <span>RUN</span>
            </div>
            <div>
              <b>{counts.queue}</b>
              <span>QUEUE</span>
            </div>
            <div>
              <b>{counts.fail}</b>
              <span>FAIL</span>
            </div>
          </div>
        </div>
      </div>
    </div>
  );
}
