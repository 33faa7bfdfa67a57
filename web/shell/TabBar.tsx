// The header's tab bar: one button per tab, the one on screen selected.
import type { Navigate } from "./navigation";
import type { TabId } from "./tabList";
import { TABS } from "./tabs";

export function TabBar({ active, navigate }: { active: TabId; navigate: Navigate }) {
  return (
    <nav className="orvd-tabs" role="tablist">
      {TABS.map((tab) => (
        <button key={tab.id} type="button" role="tab" aria-selected={tab.id === active} className={tab.id === active ? "orvd-tab on" : "orvd-tab"} onClick={() => navigate(tab.id)}>
          {tab.label}
        </button>
      ))}
    </nav>
  );
}
