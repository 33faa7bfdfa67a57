"""What the monkey soak does: a weighted table of user actions over every tab
of the console, each picked at random but valid in the state the page is in
(it opens the tab it needs, starts the interview it answers in), and each
checked: it did what it should, or the page shows a sane state. A check that
fails raises ActionFailed naming the check."""
import time

from monkey_page import (ANSWERS, APP, CAO_SHOWN, COMMAND_GOAL, COMMAND_SAMPLES, DATA_MODES, DESKTOP_API_BASE,
                         DESKTOP_API_BASE_NOTE, DESKTOP_API_BASE_SAVE, DESKTOP_IDENTITY, DESKTOP_IDENTITY_LOADING,
                         DESKTOP_SETTINGS_ERROR, DESKTOP_SWITCHES, GOALS, IV, IV_CARD_BUTTONS, IV_DRAWER, IV_EXPORT,
                         IV_EXPORTED, IV_HANG_UP, IV_MIC_IDLE, IV_NEW, IV_NOTHING_HEARD, IV_SPEAKING, IV_THINKING,
                         LORV, LORV_DONE, LORV_KILLED, MODE_BADGE, MODE_BUTTONS, MOTION, PERSONAS, SAVED_BASES,
                         SELECTED_TAB, SPLASH, STUDIO_SEARCH, TABS, TAB_BUTTONS, WAR_ROOM_CANVAS, WAR_ROOM_MODE,
                         WAR_ROOM_MODES, PageStuck, js, q, text_of)

# the window sizes a user drags between
MIN_SIZE, MAX_SIZE = (1024, 700), (1920, 1080)

# generous: a loaded machine answers late, and a check is about what happens, not when
OPENING = 45.0
REPLY = 60.0
SPOKEN = 90.0
AGENT_START = 45.0
AGENT_STEP = 40.0
LOAD = 60.0


class ActionFailed(Exception):
    """An action's check that failed: `check` names it, the text says what was seen."""

    def __init__(self, check, message):
        super().__init__(message)
        self.check = check


def count(selector):
    return f"document.querySelectorAll({js(selector)}).length"


class Monkey:
    """The user: acts on `page` (monkey_page.Page) with `rng`, speaks into
    `pulse` (pulse_audio.PulseAudio) from `wav`, saves into `downloads`; the
    console's API base is `api_base` (the interview service's). Checks named
    in `tolerate` are noted in `faults` instead of failing."""

    def __init__(self, page, pulse, wav, downloads, rng, api_base, tolerate=()):
        self.page, self.pulse, self.wav, self.downloads, self.rng = page, pulse, wav, downloads, rng
        self.api_base = api_base
        self.tolerate = set(tolerate)
        self.faults = []  # (check, message) of tolerated checks that failed
        self.outcomes = {}  # what came of actions that may end more than one sane way
        self.visits = {}  # label: how often the user opened that tab

    # --- checks ---

    def expect(self, check, expression, limit, what):
        """Waits until `expression` holds; else the check `check` fails with
        `what` (or what it returns, when it is a function)."""
        try:
            return self.page.wait_for(expression, limit)
        except PageStuck as stuck:
            self.fail(check, f"{what() if callable(what) else what}: {stuck}")

    def fail(self, check, message):
        if check in self.tolerate:
            self.faults.append((check, message))
            return None
        raise ActionFailed(check, message)

    def note(self, outcome):
        self.outcomes[outcome] = self.outcomes.get(outcome, 0) + 1

    def shown_tab(self):
        return self.page.value(text_of(SELECTED_TAB))

    def sane(self):
        """The page as a whole: the shell up, a tab selected and its page there, some text shown."""
        state = self.page.value(
            f"({{ app: !!{q(APP)}, tab: {text_of(SELECTED_TAB)}, text: (document.body?.innerText ?? '').length }})")
        if not state["app"] or not state["tab"] or state["text"] < 20:
            self.fail("page-sane", f"the page is blank or has no shell: {state}")
        label = state["tab"]
        root = next((r for _, l, r in TABS if l == label), None)
        if root is None or not self.page.value(q(root)):
            self.fail("page-sane", f"the selected tab {label!r} shows no page")

    # --- steps shared by actions ---

    def open_tab(self, tab_id, steps):
        _, label, root = next(t for t in TABS if t[0] == tab_id)
        if self.shown_tab() == label and self.page.value(q(root)):
            return
        self.page.click(TAB_BUTTONS, label)
        self.expect("tab-opens", f"{text_of(SELECTED_TAB)} === {js(label)} && {q(root)}", 20,
                    f"the tab {label} did not open")
        self.visits[label] = self.visits.get(label, 0) + 1
        steps.append(f"tab {label}")

    def ensure_interview(self, steps):
        self.open_tab("interview", steps)
        if self.page.value(q(IV["start"])):
            self.page.click(IV["start"])
            steps.append("开始访谈")
            self.expect("interview-opening", f"{count(IV['ai'])} >= 1", OPENING, "the interviewer never opened")
        self.expect("interview-thinking", f"{text_of(IV['chip'])} !== {js(IV_THINKING)}", REPLY,
                    "the interviewer stayed thinking")

    def interview_alert(self):
        return self.page.value(text_of(IV["alert"]))

    # --- the actions ---

    def switch_tab(self):
        current = self.shown_tab()
        tab_id, label, _ = self.rng.choice([t for t in TABS if t[1] != current])
        steps = []
        self.open_tab(tab_id, steps)
        return f"{current} → {label}"

    def change_mode(self):
        steps = []
        self.open_tab("neural", steps)
        current = self.page.value(f"{text_of(MODE_BUTTONS + '[aria-pressed=true]')}")
        mode, button, badge = self.rng.choice([m for m in DATA_MODES if m[1] != current])
        self.page.click(MODE_BUTTONS, button)
        self.expect("mode-changes", f"{text_of(MODE_BUTTONS + '[aria-pressed=true]')} === {js(button)} && "
                    f"{text_of(MODE_BADGE)} === {js(badge)}", 15, f"the data mode {mode} was not taken")
        return "; ".join(steps + [f"data mode {current} → {button}"])

    def toggle_motion(self):
        steps = []
        self.open_tab("neural", steps)
        before = self.page.value(text_of(MOTION))
        self.page.click(MOTION)
        self.expect("motion-changes", f"{text_of(MOTION)} !== {js(before)}", 10, "the motion switch stayed")
        return "; ".join(steps + [f"{before} → {self.page.value(text_of(MOTION))}"])

    def answer(self):
        steps = []
        self.ensure_interview(steps)
        said = self.rng.choice(ANSWERS)
        self.send(said, steps)
        return "; ".join(steps)

    def send(self, said, steps, listen=True):
        """Types `said`, sends it and checks her reply; half the time, when
        `listen`, lets her finish speaking it."""
        users, replies = self.page.value(count(IV["user"])), self.page.value(count(IV["ai"]))
        self.page.type(IV["input"], said)
        self.page.click(IV["send"])
        steps.append(f"sent {said!r}")
        self.expect("interview-sent", f"{count(IV['user'])} > {users}", 15, "the answer did not show")
        self.expect("interview-reply", f"({count(IV['ai'])} > {replies} && {text_of(IV['chip'])} !== "
                    f"{js(IV_THINKING)}) || {q(IV['alert'])}", REPLY, "no reply came")
        alert = self.interview_alert()
        if alert:
            self.fail("interview-error", f"the interview showed an error: {alert}")
            return
        # not once she was seen never to finish
        listen = self.rng.random() < 0.5 and listen
        if listen and not any(check == "speaking-stuck" for check, _ in self.faults):
            t = time.monotonic()
            self.expect("speaking-stuck", f"{text_of(IV['chip'])} !== {js(IV_SPEAKING)}", SPOKEN,
                        "her reply was still being spoken")
            steps.append(f"listened {time.monotonic() - t:.0f} s")

    def push_to_talk(self):
        """Holds the microphone button, speaks the recording, lets go: the
        words land in the draft (or she heard nothing, which the page says);
        half the time the draft is sent."""
        steps = []
        self.ensure_interview(steps)
        self.expect("ptt-idle", f"{text_of(IV['mic'])} === {js(IV_MIC_IDLE)}", 30,
                    "the microphone button is not free")
        self.page.type(IV["input"], "")
        if self.page.value(q(IV["voice_error"])):
            self.page.click(IV["voice_error"] + " button")
        # a user told there is no microphone tries once more before giving up on it
        refused = self.hold_microphone()
        if refused is not None:
            steps.append(f"refused ({refused!r})")
            self.note("ptt.refused-once")
            refused = self.hold_microphone()
            if refused is not None:
                return self.fail("ptt-microphone", f"the microphone never opened twice (the page says {refused!r})")
        self.pulse.say(self.wav)
        time.sleep(0.4)
        self.page.release(IV["mic"])
        self.expect("ptt-finishes", f"{text_of(IV['mic'])} === {js(IV_MIC_IDLE)}", 40,
                    "the recognition never finished")
        heard = self.page.value(f"{q(IV['input'])}.value")
        error = self.page.value(text_of(IV["voice_error"]))
        if heard.strip():
            steps.append(f"heard {heard!r}")
            self.note("ptt.heard")
        elif error and IV_NOTHING_HEARD in error:
            steps.append("heard nothing")
            self.note("ptt.nothing")
            self.page.click(IV["voice_error"] + " button")
        else:
            return self.fail("ptt-result", f"no words and no note after the press: draft {heard!r}, note {error!r}")
        send = self.rng.random() < 0.5
        if heard.strip() and send:
            self.send(heard, steps)
        return "; ".join(steps)

    def hold_microphone(self):
        """Presses the microphone button until the console records from the
        microphone; when it does not, lets go and returns what the page said."""
        before = self.pulse.recordings()
        self.page.press(IV["mic"])
        deadline = time.monotonic() + 20
        while self.pulse.recordings() <= before:
            note = self.page.value(text_of(IV["voice_error"]))
            if note or time.monotonic() > deadline:
                self.page.release(IV["mic"])
                if note:
                    self.page.click(IV["voice_error"] + " button")
                    time.sleep(3)
                return note or ""
            time.sleep(0.05)
        return None

    def call(self):
        """A hands-free turn: the call started, the recording spoken into it,
        the words heard as her user's turn, the call hung up."""
        steps = []
        self.ensure_interview(steps)
        users = self.page.value(count(IV["user"]))
        # a user told the call cannot start tries once more
        for attempt in range(2):
            self.page.click(IV["call_start"])
            steps.append("语音通话")
            self.expect("call-live", f"{q(IV['call_live'])} || {q(IV['call_error'])}", 30, "the call never listened")
            error = self.page.value(text_of(IV["call_error"]))
            if not error:
                break
            if attempt:
                return self.fail("call-live", f"the call could not start twice: {error}")
            steps.append(f"refused ({error!r})")
            self.note("call.refused-once")
            self.page.click(IV["call_error"] + " button")
            time.sleep(3)
        self.pulse.say(self.wav)
        self.expect("call-heard", f"{count(IV['user'])} > {users}", 40, "nothing said in the call became a turn")
        last = self.page.value(f"[...document.querySelectorAll({js(IV['user'])})].at(-1)?.textContent")
        steps.append(f"heard {last!r}")
        self.page.click(IV["call_bar"], IV_HANG_UP)
        steps.append(IV_HANG_UP)
        self.expect("call-ends", q(IV["call_start"]), 15, "the call did not end")
        return "; ".join(steps)

    def switch_persona(self):
        steps = []
        self.open_tab("interview", steps)
        before = self.page.value(text_of(IV["avatar_toggle"]))
        persona, word = self.rng.choice([p for p in PERSONAS if p[1] not in (before or "")])
        self.page.click(IV["avatar_toggle"])
        self.page.click(f"[data-testid=iv-avatar-{persona}]")
        self.expect("persona-changes", f"({text_of(IV['avatar_toggle'])} ?? '').includes({js(word)})", 10,
                    f"the persona {persona} was not taken")
        return "; ".join(steps + [f"{before} → {word}"])

    def whole_interview(self):
        """A whole interview in one go, as a user who sits through it (a tab
        switch or a reload ends one): the answers until the plan can be
        made, the plan, its export, then the project's kickoff onto the task
        board or a new interview."""
        steps = []
        self.ensure_interview(steps)
        export, kick_off = self.rng.random() < 0.5, self.rng.random() < 0.5
        answered = []
        for said in ANSWERS:
            if self.page.value(f"{q(IV['plan'])} || !{q(IV['gen_plan'])}.disabled"):
                break
            self.send(said, answered, listen=False)
        steps.append(f"answered {len(answered)}")
        self.show_cards(steps)
        if not self.page.value(q(IV["plan"])):
            self.expect("interview-ready", f"!{q(IV['gen_plan'])}.disabled", 15, "every answer given and no plan to make")
            self.page.click(IV["gen_plan"])
            steps.append("生成方案")
            self.expect("interview-plan", q(IV["plan"]), REPLY, "no plan came")
        self.note("interview.planned")
        if export:
            self.export_plan(steps)
        if kick_off:
            # the open drawer lies over the bars beside it
            self.show_cards(steps, shown=False)
            self.page.click(IV["kickoff"])
            steps.append("开工")
            self.expect("kickoff", f"{text_of(SELECTED_TAB)} === 'CAO 任务'", 30, "the task board did not open")
            self.expect("board-shown", q(CAO_SHOWN), 20, "the task board shows nothing")
            return "; ".join(steps)
        self.show_cards(steps)
        self.page.click(IV_CARD_BUTTONS, IV_NEW)
        steps.append(IV_NEW)
        self.expect("interview-new", f"{q(IV['start'])} && {count(IV['ai'])} === 0", 15, "the interview did not start over")
        self.show_cards(steps, shown=False)
        return "; ".join(steps)

    def show_cards(self, steps, shown=True):
        """The cards shown (or put away), behind their drawer in a narrow
        window (its toggle is shown only there; the closed drawer is hidden,
        which checkVisibility does not see)."""
        toggle = q(IV_DRAWER)
        if self.page.value(f"{toggle}?.checkVisibility() && ({toggle}.getAttribute('aria-expanded') === 'true') !== {js(shown)}"):
            self.page.click(IV_DRAWER)
            steps.append("需求卡" if shown else "收起需求卡")

    def export_plan(self, steps):
        """The plan exported: its Markdown must reach the user, through a save
        dialog (answered into the downloads folder, under a name of its own
        each time) or straight into a folder of the home, and the page then
        says so. The page waits on the dialog before it says anything."""
        home = self.downloads.parent
        before = set(home.rglob("*.md"))
        self.exports = getattr(self, "exports", 0) + 1
        target = self.downloads / f"方案-{self.exports}.md"
        self.page.click(IV_CARD_BUTTONS, IV_EXPORT)
        steps.append(IV_EXPORT)
        said = f"({text_of(IV['notice'])} ?? '').includes({js(IV_EXPORTED)}) || {q(IV['alert'])}"
        answered = False
        deadline = time.monotonic() + 40
        while not self.page.value(said):
            if time.monotonic() > deadline:
                return self.fail("export-notice", "the export said nothing" +
                                 ("" if answered else " and opened no save dialog"))
            if not answered:
                try:
                    shown = self.page.console.request({"op": "save_as", "path": str(target)})
                    steps.append(f"save dialog (suggested {shown.get('suggested')!r})")
                    answered = True
                except RuntimeError:
                    pass
            time.sleep(0.2)
        alert = self.interview_alert()
        if alert:
            return self.fail("export-error", f"the export showed an error: {alert}")
        added = set(home.rglob("*.md")) - before
        if not added:
            return self.fail("export-download", "the page said the plan was exported but no file of it reached the home")
        steps.append(f"saved {', '.join(str(p.relative_to(home)) for p in added)}")
        self.show_cards(steps, shown=False)
        self.page.click(IV["notice"] + " button")

    def reload_mid_turn(self):
        """A reload while her reply streams in: the page comes up again."""
        steps = []
        self.ensure_interview(steps)
        said = self.rng.choice(ANSWERS)
        users = self.page.value(count(IV["user"]))
        self.page.type(IV["input"], said)
        self.page.click(IV["send"])
        steps.append(f"sent {said!r}")
        self.expect("interview-sent", f"{count(IV['user'])} > {users}", 15, "the answer did not show")
        self.page.console.request({"op": "reload"}, LOAD)
        self.expect("reload", f"{q(APP)} && !{q(SPLASH)}", 30, "the page did not come up again")
        return "; ".join(steps + ["reloaded"])

    def war_room_mode(self):
        steps = []
        self.open_tab("warroom", steps)
        current = self.page.value(f"({text_of(WAR_ROOM_MODE + '.on')} ?? '').trim()")
        mode = self.rng.choice([m for m in WAR_ROOM_MODES if m != current])
        self.page.click(WAR_ROOM_MODE, mode)
        self.expect("warroom-mode", f"({text_of(WAR_ROOM_MODE + '.on')} ?? '').trim() === {js(mode)} && "
                    f"(() => {{ const c = {q(WAR_ROOM_CANVAS)}; return c && c.width > 0 && c.height > 0; }})()", 15,
                    f"the mode {mode} is not drawn")
        return "; ".join(steps + [f"{current} → {mode}"])

    def ensure_agent(self, steps):
        self.open_tab("localorvik", steps)
        self.expect("agent-status", f"{q(LORV['ready'])} || {q(LORV['start'])}", 20, "the agent's state never showed")
        if not self.page.value(q(LORV["ready"])):
            self.page.click(LORV["start"])
            steps.append("启动本地orvik")
            self.expect("agent-start", q(LORV["ready"]), AGENT_START, "the local agent did not start")

    def agent_run(self):
        """An agent run: a goal handed over, and the run it asks to approve
        approved to its end or stopped. Both in one go: a run left waiting
        when the tab goes is dropped by the tab and holds the agent."""
        steps = []
        self.ensure_agent(steps)
        goal = self.rng.choice(GOALS)
        self.page.type(LORV["goal"], goal)
        self.page.click(LORV["submit"])
        steps.append(f"goal {goal!r}")
        done = f"{text_of(LORV['nowdoing'])} === {js(LORV_DONE)}"
        self.expect("agent-plan", f"{q(LORV['approve'])} || {done}", AGENT_STEP,
                    lambda: "the run asked for no approval and did not finish "
                            f"(the tab says {self.page.value(text_of(LORV['message']))!r})")
        approve = self.rng.random() < 0.6
        if not self.page.value(q(LORV["approve"])):
            self.note("agent.finished")
        elif approve:
            self.page.click(LORV["approve"])
            steps.append("approved")
            self.expect("agent-done", done, AGENT_STEP, "the approved run did not finish")
            self.note("agent.approved")
        else:
            self.page.click(LORV["kill"])
            steps.append("stopped")
            self.expect("agent-stop", f"{text_of(LORV['nowdoing'])} === {js(LORV_KILLED)}", AGENT_STEP,
                        "the stopped run did not end")
            self.note("agent.stopped")
        return "; ".join(steps)

    def resize(self):
        width = self.rng.randint(MIN_SIZE[0], MAX_SIZE[0])
        height = self.rng.randint(MIN_SIZE[1], MAX_SIZE[1])
        self.page.console.request({"op": "resize", "width": width, "height": height})
        self.expect("resize", f"innerWidth === {width} && innerHeight === {height}", 10,
                    f"the page never took the size {width}x{height}")
        self.sane()
        return f"{width}x{height}"

    def reload(self):
        self.page.console.request({"op": "reload"}, LOAD)
        self.expect("reload", f"{q(APP)} && !{q(SPLASH)}", 30, "the page did not come up again")
        return "reloaded"

    def command_sample(self):
        steps = []
        self.open_tab("command", steps)
        sample = self.rng.choice(COMMAND_SAMPLES)
        self.page.click(sample)
        self.expect("command-sample", f"({q(COMMAND_GOAL)}?.value ?? '').length > 0", 10, "the sample left no goal")
        return "; ".join(steps + [sample.split("=")[1].rstrip("]")])

    def studio_search(self):
        steps = []
        self.open_tab("studio", steps)
        if not self.page.value(q(STUDIO_SEARCH)):
            return "; ".join(steps + ["no catalog to search"])
        word = self.rng.choice(("办公", "报告", "excel", "", "汇总"))
        self.page.type(STUDIO_SEARCH, word)
        return "; ".join(steps + [f"search {word!r}"])

    def desktop_view(self):
        steps = []
        self.open_tab("desktop", steps)
        self.expect("desktop-identity", f"{text_of(DESKTOP_IDENTITY)} !== {js(DESKTOP_IDENTITY_LOADING)}", 20,
                    "the identity state never loaded")
        return "; ".join(steps + [str(self.page.value(text_of(DESKTOP_IDENTITY)))[:40]])

    def save_settings(self):
        """桌面能力 as a user tries it: an address of her own saved with
        保存地址 (what the console then holds is read back), and a window
        switch turned over and back. The interview service is then the API
        base again, set through the command the field saves with (the field
        itself takes https only), so the interview goes on."""
        steps = []
        self.open_tab("desktop", steps)
        address = self.rng.choice(SAVED_BASES)
        self.page.type(DESKTOP_API_BASE, address)
        self.page.click(DESKTOP_API_BASE_SAVE)
        steps.append(f"保存地址 {address}")
        self.expect("settings-saved", f"({text_of(DESKTOP_API_BASE_NOTE)} ?? '') !== ''", 15, "saving the address said nothing")
        config = "(await window.__ORVIK_DESKHOST__.invoke('app_get_config'))"
        held = self.page.value(f"{config}.apiBaseUrl")
        if held != address:
            self.fail("settings-saved", f"saved {address!r}, the console holds {held!r} "
                                        f"(the page says {self.page.value(text_of(DESKTOP_API_BASE_NOTE))!r})")
        switch = self.rng.choice(DESKTOP_SWITCHES)
        was = self.page.value(f"{q(switch)}.checked")
        for want in (not was, was):
            self.page.click(switch)
            self.expect("settings-switch", f"{q(switch)}.checked === {js(want)}", 10, f"the switch {switch} stayed")
        steps.append(f"{switch.split('=')[1].rstrip(']')} over and back")
        error = self.page.value(text_of(DESKTOP_SETTINGS_ERROR))
        if error:
            self.fail("settings-error", f"the settings showed an error: {error}")
        self.page.value(f"window.__ORVIK_DESKHOST__.invoke('app_set_config', {{ patch: {{ apiBaseUrl: {js(self.api_base)} }} }})")
        return "; ".join(steps)

    def board_view(self):
        steps = []
        self.open_tab("cao", steps)
        self.expect("board-shown", q(CAO_SHOWN), 20, "the task board shows nothing")
        return "; ".join(steps)


# (kind, weight, action): how often a user does what
ACTIONS = (
    ("tab", 8, Monkey.switch_tab),
    ("mode", 3, Monkey.change_mode),
    ("motion", 1, Monkey.toggle_motion),
    ("answer", 8, Monkey.answer),
    ("push_to_talk", 5, Monkey.push_to_talk),
    ("call", 2, Monkey.call),
    ("persona", 3, Monkey.switch_persona),
    ("whole_interview", 1, Monkey.whole_interview),
    ("warroom_mode", 4, Monkey.war_room_mode),
    ("agent", 4, Monkey.agent_run),
    ("resize", 3, Monkey.resize),
    ("reload", 1, Monkey.reload),
    ("reload_mid_turn", 1, Monkey.reload_mid_turn),
    ("command_sample", 2, Monkey.command_sample),
    ("studio_search", 1, Monkey.studio_search),
    ("desktop_view", 1, Monkey.desktop_view),
    ("settings", 2, Monkey.save_settings),
    ("board_view", 1, Monkey.board_view),
)


def pick(rng):
    kinds, weights = zip(*((kind, weight) for kind, weight, _ in ACTIONS))
    kind = rng.choices(kinds, weights)[0]
    return kind, next(a for k, _, a in ACTIONS if k == kind)
