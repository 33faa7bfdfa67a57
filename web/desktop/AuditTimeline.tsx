// The page's own redacted audit store, its last 30 entries oldest first, kept
// current as any tab appends.
import { useEffect, useState } from "react";
import type { AuditStore } from "../audit/auditStore";

export const AUDIT_SHOWN = 30;

export function AuditTimeline({ audit }: { audit: AuditStore }) {
  const [, setChanges] = useState(0);
  useEffect(() => audit.subscribe(() => setChanges((n) => n + 1)), [audit]);
  const entries = audit.tail(AUDIT_SHOWN);
  // the number of the first entry shown among all appends, so each keeps its key as others arrive
  const first = audit.version - entries.length;
  return (
    <section className="orvd-panel">
      <h3>审计时间线（脱敏）</h3>
      {entries.length === 0 ? (
        <div className="orvd-note">暂无审计记录</div>
      ) : (
        <ul className="orvd-audit" data-testid="orvd-audit">
          {entries.map((e, i) => (
            <li key={first + i}>
              <time>{e.at}</time> <em className="kind">{e.kind}</em> {String(e.summary)}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
