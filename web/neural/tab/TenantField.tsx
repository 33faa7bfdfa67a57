// The tenant of the backend modes, edited in place: a new name takes effect
// on Enter or when the field is left; an empty or unchanged one goes back.

import { useEffect, useState } from "react";

interface TenantFieldProps {
  tenant: string;
  onTenantChange(tenant: string): void;
}

export function TenantField({ tenant, onTenantChange }: TenantFieldProps) {
  const [draft, setDraft] = useState(tenant);
  useEffect(() => setDraft(tenant), [tenant]);
  const commit = () => {
    const next = draft.trim();
    if (next !== "" && next !== tenant) onTenantChange(next);
    else setDraft(tenant);
  };
  return (
    <label className="orvd-tenant" title="一般保持 default 不用改（多团队/多设备隔离时才需要换）">
      租户{" "}
      <input
        data-testid="orvd-tenant"
        value={draft}
        style={{ width: `${Math.max(8, draft.length + 2)}ch` }}
        onChange={(e) => setDraft(e.target.value)}
        onBlur={commit}
        onKeyDown={(e) => {
          if (e.key === "Enter") commit();
        }}
      />
    </label>
  );
}
