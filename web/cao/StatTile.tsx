import type { ReactNode } from "react";

/** A small label above a value. */
export function StatTile({ label, value, small = false }: { label: string; value: ReactNode; small?: boolean }) {
  return (
    <div className="cao-tile">
      <div className="cao-tile-label">{label}</div>
      <div className={small ? "cao-tile-value small" : "cao-tile-value"}>{value}</div>
    </div>
  );
}
