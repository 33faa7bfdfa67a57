import type { ReactNode } from "react";

/** A row of big figures, each with its label under it. */
export function Figures({ figures, big = false }: { figures: readonly (readonly [ReactNode, string])[]; big?: boolean }) {
  return (
    <div className={big ? "whud-tele big" : "whud-tele"}>
      {figures.map(([value, label]) => (
        <div key={label}>
          <b>{value}</b>
          <span>{label}</span>
        </div>
      ))}
    </div>
  );
}
