import { WAR_ROOM_MODES, type WarRoomModeKey } from "./modes";

/** The twelve modes, each a button with its icon, name and whether it is 3D or 2D. */
export function ModeBar({ mode, choose }: { mode: WarRoomModeKey; choose: (mode: WarRoomModeKey) => void }) {
  return (
    <div className="warroom-bar">
      {WAR_ROOM_MODES.map((m) => (
        <button key={m.key} type="button" className={m.key === mode ? "warroom-mode on" : "warroom-mode"} onClick={() => choose(m.key)}>
          {m.icon} {m.name} <span className={`warroom-dim ${m.dim === "3D" ? "d3" : "d2"}`}>{m.dim}</span>
        </button>
      ))}
    </div>
  );
}
