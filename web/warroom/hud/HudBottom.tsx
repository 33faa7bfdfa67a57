import type { WarRoomModeKey } from "../modes";
import { Figures } from "./Figures";
import { codeFileName, twoDigits as two, type HudCounts, type HudEvent } from "./model";

/** The bottom row: the event stream, the mode's code and the board's counts. */
export function HudBottom({ events, code, mode, counts }: { events: readonly HudEvent[]; code: readonly string[]; mode: WarRoomModeKey; counts: HudCounts }) {
  return (
    <div className="whud-bottom" data-hud-edge="bottom">
      <EventStream events={events} />
      <CodePanel code={code} mode={mode} />
      <div className="whud-panel whud-delivered">
        <div className="whud-ptitle">
          <b>07</b> 任务统计 · BOARD
        </div>
        <Figures
          big
          figures={[
            [counts.done, "DONE"],
            [counts.run, "RUN"],
            [counts.queue, "QUEUE"],
            [counts.fail, "FAIL"],
          ]}
        />
      </div>
    </div>
  );
}

function EventStream({ events }: { events: readonly HudEvent[] }) {
  return (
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
  );
}

/** Panel 06: the mode's decorative code, comments dimmed, with a blinking cursor line. */
function CodePanel({ code, mode }: { code: readonly string[]; mode: WarRoomModeKey }) {
  return (
    <div className="whud-panel whud-code">
      <div className="whud-ptitle">
        <b>06</b> 执行代码 · {codeFileName(code[0])} <span> {mode.toUpperCase()}.PY</span>
      </div>
      <pre>
        {code.map((line, i) => (
          <div key={i} className={line.trimStart().startsWith("#") ? "cm" : undefined}>
            <span className="ln">{two(i + 1)}</span>
            {line}
          </div>
        ))}
        <div className="cursor-line">
          <span className="ln">{two(code.length + 1)}</span>▊<span className="cursor" />
        </div>
      </pre>
    </div>
  );
}
