// The HUD's fixed texts: titles, pipeline stages and decorative code per
// mode, badges by state, role names by kind, and the event verbs.
import type { WarRoomModeKey } from "../modes";

export interface WarModeText {
  en: string;
  zh: string;
  sub: string;
  stages: readonly [string, string, string, string, string, string];
  code: readonly string[];
}

export const WAR_MODE_TEXTS: Readonly<Record<WarRoomModeKey, WarModeText>> = {
  flat: {
    en: "AGENT ORG",
    zh: "立体组织",
    sub: "五层组织楼板 · 任务沿组织树传导 · 状态即颜色",
    stages: ["下达", "组队", "派单", "执行", "校验", "交付"],
    code: [
      "# org.py · 组织树传导",
      "org = Org.load(floors=5)",
      "for task in inbox.pull():",
      "    team = org.route(task)",
      "    for bot in team.members:",
      "        bot.assign(task.split())",
      "    org.propagate(task.state)",
      "board.paint(org.colors())",
    ],
  },
  ring: {
    en: "NEURAL RING",
    zh: "神经星环",
    sub: "Tessarin中枢调度 · 节点环带协同 · 脉冲即任务交接",
    stages: ["感知", "理解", "规划", "调度", "执行", "验收"],
    code: [
      "# ring.py · 中枢调度",
      "hub = Tessarin.hub(ring=nodes)",
      "while hub.online:",
      "    pulse = hub.sense()",
      "    plan = hub.plan(pulse)",
      "    for node in ring.pick(plan):",
      "        node.handoff(pulse)",
      "hub.accept(ring.results())",
    ],
  },
  neural: {
    en: "NEURAL GALAXY",
    zh: "神经星云",
    sub: "五色星云神经网络 · 脉冲双向传导 · 到达如呼吸微光",
    stages: ["感知", "汇聚", "激发", "传导", "整合", "沉淀"],
    code: [
      "# galaxy.py · 星云传导",
      "galaxy = Nebula(clusters=5)",
      "for spike in galaxy.fire():",
      "    path = galaxy.route(spike)",
      "    if path.arrived:",
      "        path.glow(breath=0.35)",
      "    galaxy.integrate(spike)",
      "memory.settle(galaxy.state)",
    ],
  },
  forge: {
    en: "HORIZON FORGE",
    zh: "视界熔炉",
    sub: "素材卷入熔炉锻造 · 成品飞出产能队列 · 废品坠散",
    stages: ["摄取", "成形", "拆解", "锻造", "质检", "交付"],
    code: [
      "# forge.py · 星核锻造",
      "core = Forge.ignite(heat=1.0)",
      "while core.hot:",
      "    ore = intake.pull()",
      "    part = core.forge(ore)",
      "    if part.passes_qc():",
      "        queue.ship(part)",
      "scrap.scatter(core.waste)",
    ],
  },
  nebula: {
    en: "STELLAR NEBULA",
    zh: "星云粒子",
    sub: "旋臂星云运转 · 数据亮星嵌入 · Tessarin居中引航",
    stages: ["凝聚", "观测", "定位", "协同", "收敛", "沉淀"],
    code: [
      "# nebula.py · 星云协同",
      "arms = Spiral(arms=3)",
      "for star in arms.stars():",
      "    pos = observe(star)",
      "    if star.bright:",
      "        Tessarin.pilot(star)",
      "    arms.converge(pos)",
      "archive.settle(arms)",
    ],
  },
  orbit: {
    en: "ORBITAL SYSTEM",
    zh: "轨道星系",
    sub: "恒星中枢引力 · 行星节点公转 · 拖尾即活动轨迹",
    stages: ["入轨", "导航", "推进", "作业", "回传", "着陆"],
    code: [
      "# orbit.py · 引力调度",
      "sun = Star(gravity=1.2)",
      "for planet in sun.orbits():",
      "    planet.navigate(sun)",
      "    job = planet.work()",
      "    if job.done:",
      "        planet.downlink(job)",
      "sun.land(planet.trail)",
    ],
  },
  grid: {
    en: "LIGHT GRID",
    zh: "光网",
    sub: "Tron 光网地面 · 能量光车穿行 · 节点光柱林立",
    stages: ["接入", "上路", "传输", "计算", "回流", "送达"],
    code: [
      "# grid.py · 光路运输",
      "grid = LightGrid(size=40)",
      "for car in grid.lanes():",
      "    load = car.board()",
      "    route = grid.path(load)",
      "    if route.clear:",
      "        car.race(route)",
      "grid.deliver(load.result)",
    ],
  },
  ion: {
    en: "ION CIRCUIT",
    zh: "离子回路",
    sub: "六列决策电路 · 离子沿导轨穿行 · 节点逐个点亮",
    stages: ["状态", "提问", "推理", "决策", "闸门", "执行"],
    code: [
      "# circuit.py · 决策电流",
      "bus = Circuit(columns=6)",
      "for ion in bus.inject():",
      "    state = ion.read()",
      "    answer = reason(state)",
      "    if bus.gate(answer):",
      "        node.light(answer)",
      "execute(bus.decisions)",
    ],
  },
  radar: {
    en: "TACTICAL RADAR",
    zh: "雷达扫描",
    sub: "扇面余辉巡扫 · 目标锁定环 · 活动节点即回波",
    stages: ["搜索", "捕获", "识别", "锁定", "跟踪", "处理"],
    code: [
      "# radar.py · 巡扫识别",
      "dish = radar.spin(speed=1.1)",
      "while mission.alive:",
      "    echo = dish.scan(sector)",
      "    tgt = classify(echo)",
      "    if tgt.hot:",
      "        dish.lock(tgt)",
      "report.stream(tgt.log)",
    ],
  },
  matrix: {
    en: "CODE MATRIX",
    zh: "矩阵雨",
    sub: "字符瀑布深空坠落 · 亮头即活动 · 底部节点锚",
    stages: ["流入", "解码", "变换", "演算", "校验", "落库"],
    code: [
      "# matrix.py · 字符流",
      "rain = Matrix(columns=40)",
      "for drop in rain.fall():",
      "    glyph = decode(drop)",
      "    value = transform(glyph)",
      "    if verify(value):",
      "        store.commit(value)",
      "anchor(rain.heads)",
    ],
  },
  hive: {
    en: "HIVE GRID",
    zh: "蜂巢网格",
    sub: "全屏蜂窝巢房 · 活动巢呼吸发光 · 邻巢接力流光",
    stages: ["筑巢", "侦察", "采蜜", "酿造", "封盖", "归仓"],
    code: [
      "# hive.py · 蜂群协作",
      "hive = Hive(cells=comb)",
      "for bee in hive.scouts():",
      "    field = bee.explore()",
      "    nectar = bee.gather(field)",
      "    if nectar.ripe:",
      "        hive.cap(nectar)",
      "hive.store(hive.honey)",
    ],
  },
  waterfall: {
    en: "DATA FALLS",
    zh: "数据瀑布",
    sub: "流光数据倾泻 · 溅落光环 · 活动列即亮瀑",
    stages: ["汇流", "倾泻", "冲击", "过滤", "澄清", "归档"],
    code: [
      "# falls.py · 数据水力",
      "falls = DataFalls(columns=nodes)",
      "for stream in falls.pour():",
      "    hit = stream.impact()",
      "    if clear(hit):",
      "        archive.put(hit)",
      "falls.settle()",
    ],
  },
};

export interface WarBadge {
  text: string;
  colour: string;
}

const IDLE_BADGE: WarBadge = { text: "IDLE", colour: "#5a6d8f" };
const BADGES: Readonly<Record<string, WarBadge>> = {
  running: { text: "BUSY", colour: "#58a6ff" },
  waiting: { text: "HOLD", colour: "#c9a7ff" },
  queued: { text: "QUEUE", colour: "#d29922" },
  succeeded: { text: "DONE", colour: "#3fb950" },
  failed: { text: "FAIL", colour: "#f85149" },
  blocked: { text: "HALT", colour: "#f0883e" },
  idle: IDLE_BADGE,
  cancelled: { text: "STOP", colour: "#8b98a9" },
  unknown: IDLE_BADGE,
};

/** The badge of a state; a state outside the table shows as idle. */
export function warStateBadge(state: string): WarBadge {
  return Object.hasOwn(BADGES, state) ? BADGES[state] : IDLE_BADGE;
}

const KIND_LABELS: Readonly<Record<string, string>> = {
  human: "督办",
  commander: "总指挥",
  agent: "执行体",
  verifier: "验收官",
  task: "任务",
  team: "小组",
  knowledge: "知识",
  skill: "技能",
  tool: "工具",
  plugin: "插件",
  component: "组件",
  device: "设备",
  experience: "经验",
};

export function warKindLabel(kind: string): string {
  return Object.hasOwn(KIND_LABELS, kind) ? KIND_LABELS[kind] : "节点";
}

export const WAR_EVENT_VERBS = ["INGEST", "FETCH", "SYNTH", "DISPATCH", "REVIEW", "DELIVER", "VERIFY", "FORGE"] as const;
