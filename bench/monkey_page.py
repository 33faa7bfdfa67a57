"""The shipped page as the monkey soak sees it: every selector and page text
the soak relies on, and the page acts a user does: clicks, presses and releases
with the display server's pointer events on what a user could reach (as the
window tests find it, desktop/tests/window/support/page_driver.cpp), typing
the way React sees it. A step that cannot be done raises PageStuck with what the page showed."""
import json, time

# (tab id, label, the element its page shows once open)
TABS = (
    ("neural", "神经星环", "[data-testid=orvd-page-neural]"),
    ("studio", "能力编排", "[data-testid=orvd-page-studio]"),
    ("command", "命令与审批", "[data-testid=orvd-page-command]"),
    ("desktop", "桌面能力", "[data-testid=orvd-page-desktop]"),
    ("warroom", "作战室", "[data-testid=orvd-page-warroom]"),
    ("localorvik", "本地orvik", "[data-testid=orvd-page-localorvik]"),
    ("interview", "需求访谈", "[data-testid=iv-root]"),
    ("cao", "CAO 任务", "[data-testid=cao-tab]"),
)
TAB_BUTTONS = ".orvd-tabs [role=tab]"
SELECTED_TAB = ".orvd-tabs [aria-selected=true]"
APP = "[data-testid=orvd-app]"
SPLASH = "[data-testid=orvd-splash]"

# the neural tab's data modes: (mode, its button, the shell's badge)
DATA_MODES = (
    ("mock", "Mock", "Mock 演示"),
    ("replay", "回放", "回放"),
    ("controlled", "本地受控", "本地受控接口"),
    ("live", "远程生产", "远程生产接口"),
)
MODE_BUTTONS = ".orvd-modebar button"
MODE_BADGE = "[data-testid=data-mode-badge]"
MOTION = "[data-testid=orvd-motion]"

WAR_ROOM_MODES = ("🏛️ 立体组织 3D", "🪐 神经星环 3D", "🧠 神经星云 3D", "🔥 视界熔炉 3D", "🌌 星云粒子 3D", "🌐 轨道星系 3D",
                  "🔷 光网 3D", "⚡ 离子回路 2D", "📡 雷达扫描 2D", "💠 矩阵雨 2D", "⬡ 蜂巢网格 2D", "🌊 数据瀑布 2D")
WAR_ROOM_MODE = ".warroom-mode"
WAR_ROOM_CANVAS = ".warroom-stage > canvas"

IV = {
    "start": "[data-testid=iv-start]",
    "ai": ".iv-msg-ai",
    "user": ".iv-msg-user",
    "input": ".iv-input",
    "send": ".iv-send",
    "chip": "[data-testid=iv-status-chip]",
    "mic": "[data-testid=iv-mic]",
    "voice_error": "[data-testid=iv-voice-error]",
    "alert": ".iv-inputbar [role=alert]",
    "notice": ".iv-inputbar [role=status]",
    "avatar_toggle": "[data-testid=iv-avatar-toggle]",
    "gen_plan": "[data-testid=iv-gen-plan]",
    "plan": "[data-testid=iv-plan]",
    "kickoff": "[data-testid=iv-kickoff]",
    "call_start": "[data-testid=iv-phone-start]",
    "call_live": "[data-testid=iv-phone-live]",
    "call_bar": "[data-testid=iv-phonebar] button",
    "call_error": ".iv-phonebar.iv-alert",
}
IV_HANG_UP = "挂断"
IV_THINKING = "思考中"
IV_SPEAKING = "说话中"
IV_DRAWER = ".iv-drawer-toggle"
IV_CARD_BUTTONS = ".iv-cards-actions .iv-btn"
IV_NEW = "开始新访谈"
IV_EXPORT = "导出方案文档"
IV_EXPORTED = "方案已导出"
IV_MIC_IDLE = "🎤 按住说"
IV_NOTHING_HEARD = "没听到内容，再按住说一次？或直接打字。"
# persona id and the word its toggle then shows
PERSONAS = (("velka", "Velka"), ("tovan", "Tovan"), ("brisna", "Brisna"))
ANSWERS = ("做一个咖啡店的网站，可以在线点单", "店里的常客和店员", "早上上班前排队的时候", "现在都在店里排队口头点单",
           "先做点单和取餐提醒", "输入饮品和杯型，输出取餐号", "两个月内上线，预算五万", "不做会员积分",
           "能下单；能收到取餐提醒", "高峰期服务器扛不住")

LORV = {
    "start": "[data-testid=lorv-start-sidecar]",
    "ready": "[data-testid=lorv-ready]",
    "goal": "[data-testid=lorv-goal]",
    "submit": "[data-testid=lorv-submit]",
    "approve": "[data-testid=lorv-approve]",
    "kill": "[data-testid=lorv-kill]",
    "nowdoing": "[data-testid=lorv-nowdoing]",
    "message": "[data-testid=lorv-message]",
}
LORV_DONE = "✅ 任务全部完成"
LORV_KILLED = "■ 已中止"
GOALS = ("用 WPS 写一份月度总结", "用 Excel 做一张销售表", "整理本周的会议纪要", "把销售数据做成一页报告")

COMMAND_SAMPLES = ("[data-testid=orvd-sample-j1]", "[data-testid=orvd-sample-j2]")
COMMAND_GOAL = "[data-testid=orvd-goal]"
STUDIO_SEARCH = "[data-testid=cs-search]"
DESKTOP_IDENTITY = "[data-testid=orvd-identity-state]"
DESKTOP_IDENTITY_LOADING = "身份状态读取中…"
DESKTOP_API_BASE = "[data-testid=orvd-api-base]"
DESKTOP_API_BASE_SAVE = "[data-testid=orvd-api-base-save]"
DESKTOP_API_BASE_NOTE = "[data-testid=orvd-api-base-note]"
DESKTOP_SWITCHES = ("[data-testid=orvd-notify-switch]", "[data-testid=orvd-tray-switch]")
DESKTOP_SETTINGS_ERROR = "[data-testid=orvd-settings-error]"
# addresses a user tries in 桌面能力 (the field takes https only)
SAVED_BASES = ("https://orvik.example.com", "https://console.orvik.example.com/api")
CAO_SHOWN = "[data-testid=cao-columns], [data-testid=cao-empty], [data-testid=cao-error], [data-testid=cao-loading]"

# What a user could act on: the first match (with that exact text, when
# asked), scrolled into view, visible, enabled and the top element at its
# centre; else why not.
HELPERS = r"""
const describe = (el) => {
  if (!el) return 'nothing';
  const tag = el.cloneNode(false).outerHTML.replace(/<\/[^>]*>$/, '');
  const text = (el.textContent || '').trim().replace(/\s+/g, ' ').slice(0, 80);
  return text ? tag + ' "' + text + '"' : tag;
};
const reach = (selector, text) => {
  const all = [...document.querySelectorAll(selector)];
  const el = text ? all.find((e) => (e.textContent || '').trim() === text) : all[0];
  if (!el) {
    const seen = all.map((e) => JSON.stringify((e.textContent || '').trim().slice(0, 40))).join(', ');
    return { why: text ? `none of the ${all.length} matches reads "${text}" (${seen})` : 'no element matches ' + selector };
  }
  el.scrollIntoView({ block: 'center', inline: 'center' });
  const box = el.getBoundingClientRect();
  if (box.width === 0 || box.height === 0 || getComputedStyle(el).visibility === 'hidden')
    return { why: 'not visible: ' + describe(el) };
  if (el.disabled || el.closest('[aria-disabled="true"], fieldset:disabled')) return { why: 'disabled: ' + describe(el) };
  const x = box.left + box.width / 2;
  const y = box.top + box.height / 2;
  const hit = document.elementFromPoint(x, y);
  if (!hit || (hit !== el && !el.contains(hit))) return { why: 'covered by ' + describe(hit) + ': ' + describe(el) };
  return { el, hit, x, y };
};
"""

# Where a user would put the pointer on it, in the view's pixels; else why
# not. The pointer's events that then land on it are noted (LANDED), since it
# may move between the look and the press (a bar that changes as she speaks).
TARGET = r"""(selector, text) => {
  const at = reach(selector, text);
  if (!at.el) return at.why;
  if (!window.__monkeyNotes) {
    window.__monkeyNotes = true;
    const note = (e) => {
      const target = window.__monkeyTarget;
      if (e.isTrusted && window.__monkeyLanded) window.__monkeyLanded.push([e.type, !!target && target.contains(e.target)]);
    };
    document.addEventListener('pointerdown', note, true);
    document.addEventListener('pointerup', note, true);
  }
  window.__monkeyTarget = at.el;
  window.__monkeyLanded = [];
  return { x: at.x * devicePixelRatio, y: at.y * devicePixelRatio };
}"""
LANDED = "return window.__monkeyLanded ?? [];"
# the pointer's events each action makes, all of which must land on the element
LANDS = {"click": {"pointerdown", "pointerup"}, "press": {"pointerdown"}, "release": {"pointerup"}}
LAND_LIMIT = 10.0  # seconds the events may take to reach the page

# React tracks an input's value itself; only the prototype's setter followed
# by an "input" event makes it see the change.
FILL = r"""(selector, value) => {
  const at = reach(selector, '');
  if (!at.el) return at.why;
  const el = at.el;
  const kind = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement : HTMLInputElement;
  if (!(el instanceof kind)) return 'not a text field: ' + describe(el);
  el.focus({ preventScroll: true });
  Object.getOwnPropertyDescriptor(kind.prototype, 'value').set.call(el, value);
  el.dispatchEvent(new Event('input', { bubbles: true }));
  el.dispatchEvent(new Event('change', { bubbles: true }));
  return '';
}"""

VISIBLE_TEXT = "return document.body ? document.body.innerText : '';"

STEP = 10.0  # seconds a step may take to become possible
POLL = 0.1


class PageStuck(Exception):
    """A step that could not be done, with what the page showed."""


def js(value):
    """A value as a script literal."""
    return json.dumps(value, ensure_ascii=False)


def q(selector):
    """`document.querySelector` of `selector` as a script expression."""
    return f"document.querySelector({js(selector)})"


def text_of(selector):
    return f"({q(selector)}?.textContent ?? null)"


class Page:
    """Acts on the console's page through its driver (driven_console.Driven)."""

    def __init__(self, console):
        self.console = console

    def eval(self, script, limit=STEP):
        return self.console.eval(script, limit)

    def value(self, expression, limit=STEP):
        """The (awaited) value of a script expression; an element found is true."""
        return self.eval(f"const v = await ({expression}); return v instanceof Node ? true : v;", limit)

    def wait_for(self, expression, limit=STEP):
        """Polls until `expression` is truthy and returns its value."""
        deadline = time.monotonic() + limit
        last = "never evaluated"
        while True:
            try:
                v = self.value(expression, max(1.0, deadline - time.monotonic()))
                if v not in (None, False, 0, ""):
                    return v
                last = f"stayed {json.dumps(v, ensure_ascii=False)}"
            except RuntimeError as e:
                if "console ended" in str(e) or "did not answer" in str(e):
                    raise
                last = f"threw {e}"
            if time.monotonic() >= deadline:
                raise PageStuck(f"waited {limit:.0f} s for `{expression}`; it {last}")
            time.sleep(POLL)

    def _act(self, what, function, args):
        deadline = time.monotonic() + STEP
        body = HELPERS + f"return ({function})({', '.join(js(a) for a in args)});"
        while True:
            why = self.eval(body)
            if why == "":
                return
            if time.monotonic() >= deadline:
                raise PageStuck(f"{what} {json.dumps(args[0], ensure_ascii=False)}: {why}")
            time.sleep(POLL)

    def _pointer(self, what, selector, text, action):
        """The pointer (the display server's events, so the page sees a user)
        on the element once a user could reach it."""
        deadline = time.monotonic() + STEP
        body = HELPERS + f"return ({TARGET})({js(selector)}, {js(text)});"
        while True:
            at = self.eval(body)
            if isinstance(at, dict):
                self.console.request({"op": "pointer", "x": at["x"], "y": at["y"], "action": action})
                missed = self._landing(LANDS[action])
                if not missed:
                    return
                at = f"it moved away from the pointer ({missed} landed elsewhere)"
            if time.monotonic() >= deadline:
                raise PageStuck(f"{what} {json.dumps(selector, ensure_ascii=False)}: {at}")
            time.sleep(POLL)

    def _landing(self, kinds):
        """Waits for the pointer's events to reach the page: the kinds that
        landed off the element (empty when all hit it)."""
        deadline = time.monotonic() + LAND_LIMIT
        while True:
            seen = self.eval(LANDED)
            arrived = {kind for kind, _ in seen}
            if kinds <= arrived or time.monotonic() >= deadline:
                hit = {kind for kind, on in seen if on}
                return ", ".join(sorted(kinds - hit))
            time.sleep(POLL)

    def click(self, selector, text=""):
        self._pointer(f"could not click {json.dumps(text, ensure_ascii=False)} of" if text else "could not click",
                      selector, text, "click")

    def press(self, selector):
        self._pointer("could not press", selector, "", "press")

    def release(self, selector):
        self._pointer("could not let go of", selector, "", "release")

    def type(self, selector, text):
        self._act("could not type into", FILL, [selector, text])

    def shown(self):
        """The page's visible text, shortened, for a failure report."""
        try:
            text = self.eval(VISIBLE_TEXT, 5)
        except RuntimeError as e:
            return f"(unreadable: {e})"
        text = " ".join(str(text).split())
        return text[:1500] + (" …" if len(text) > 1500 else "")
