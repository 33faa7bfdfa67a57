// The page's tabs in the order of the tab bar. A tab's id is its folder
// (web/<id>), the place the session keeps and the key of its hand-off; its
// label is what the tab bar shows. Plain data that imports nothing:
// tools/check-page-imports.mjs reads the tab folders from it, and the shell
// renders each tab by its id (tabs.tsx).
export const TAB_LIST = [
  { id: "neural", label: "神经星环" },
  { id: "studio", label: "能力编排" },
  { id: "command", label: "命令与审批" },
  { id: "desktop", label: "桌面能力" },
  { id: "warroom", label: "作战室" },
  { id: "localorvik", label: "本地orvik" },
  { id: "interview", label: "需求访谈" },
  { id: "cao", label: "CAO 任务" },
] as const;

export type TabId = (typeof TAB_LIST)[number]["id"];
