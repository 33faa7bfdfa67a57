// Window test page: asks the test build which scenario to run, runs it
// against the real shell, and reports each finding through a test command.
const host = window.__ORVIK_DESKHOST__;
const settle = (promise) => promise.then((ok) => ({ ok }), (err) => ({ err }));
const report = (name, value) => host.invoke('test_report', { name, value });

document.addEventListener('DOMContentLoaded', () => report('dom_content_loaded', performance.now()));

const violations = [];
document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective + ' ' + e.blockedURI));

async function bridge() {
  await report('interface', {
    frozen: Object.isFrozen(host),
    keys: Object.keys(host).sort(),
    replaceable: Reflect.set(window, '__ORVIK_DESKHOST__', {}) && window.__ORVIK_DESKHOST__ !== host,
    fileSrc: host.convertFileSrc('/tmp/a b/x.vrm'),
  });
  await report('version', await settle(host.appVersion()));
  await report('sync', await settle(host.invoke('test_echo', { value: { a: [1, 'ü'] } })));
  await report('async', await settle(host.invoke('test_async_echo', { value: 'later' })));
  await report('unknown', await settle(host.invoke('no_such', {})));
  await report('missing_arg', await settle(host.invoke('test_echo', {})));

  const seen = [];
  const unlisten = host.listen('test-evt', (e) => seen.push(e.payload.i));
  const reply = await settle(host.invoke('test_emit_then_reply', { count: 500 }));
  await report('events_before_reply', { reply, seen: seen.length, ordered: seen.every((v, i) => v === i) });
  unlisten();
  await settle(host.invoke('test_emit_then_reply', { count: 3 }));
  await report('after_unlisten', seen.length);

  const acl = {};
  for (const [name, args] of [
    ['plugin:window|set_title', { title: 'set by page' }],
    ['plugin:window|minimize', {}],
    ['plugin:dialog|save', {}],
    ['plugin:updater|check', {}],
    ['plugin:fs|read_file', { path: '/etc/passwd' }],
  ]) acl[name] = await settle(host.invoke(name, args));
  acl.title = (await host.invoke('test_window', { action: 'state' })).title;
  await report('acl', acl);
  await report('theme', {
    reply: await settle(host.invoke('win_set_theme', { theme: 'light' })),
    title: (await host.invoke('test_window', { action: 'state' })).title,
  });
}

async function csp() {
  let evalBlocked = false;
  try { (0, eval)('1 + 1'); } catch (e) { evalBlocked = e instanceof EvalError; }
  let functionBlocked = false;
  try { new Function('return 1')(); } catch (e) { functionBlocked = e instanceof EvalError; }
  const bytes = new Uint8Array([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]);
  const compiled = await settle(WebAssembly.compile(bytes).then((m) => m instanceof WebAssembly.Module));
  const streamed = await settle(WebAssembly.compileStreaming(fetch('/tiny.wasm')).then(() => true));
  const types = {};
  for (const path of ['/main.js', '/tiny.wasm', '/style.css', '/index.html']) {
    const r = await fetch(path);
    types[path] = r.headers.get('content-type');
  }
  const header = (await fetch('/index.html')).headers.get('content-security-policy');
  const missing = (await fetch('/no/such/file.js')).status;
  const a = new Uint8Array(await (await fetch('/tiny.wasm')).arrayBuffer());
  const b = new Uint8Array(await (await fetch('/same.wasm')).arrayBuffer());
  await report('csp', {
    inlineScriptRan: window.inlineScriptRan === true,
    evalBlocked,
    functionBlocked,
    compiled,
    streamed,
    inlineStyleWidth: getComputedStyle(document.getElementById('styled')).width,
    types,
    hasHeader: typeof header === 'string' && header.includes("script-src 'self' 'wasm-unsafe-eval'"),
    missing,
    sameBytes: a.length === 8 && a.every((v, i) => v === b[i]),
  });
}

async function loopback({ port }) {
  const plain = await settle(fetch(`http://127.0.0.1:${port}/ping`, { mode: 'no-cors' }).then(() => true));
  const other = await settle(fetch(`http://127.0.0.2:${port}/ping`, { mode: 'no-cors' }).then(() => true));
  await report('loopback', { plain, otherRefused: 'err' in other, violations: violations.slice() });
}

async function assets({ files }) {
  const out = {};
  for (const [name, path] of Object.entries(files)) {
    const r = await settle(fetch(host.convertFileSrc(path)).then(async (res) => ({
      status: res.status, type: res.headers.get('content-type'), text: res.status === 200 ? await res.text() : '',
    })));
    out[name] = r.ok ?? { status: 'error' };
  }
  await report('assets', out);
}

async function navigation({ port }) {
  window.open(`http://127.0.0.1:${port}/popup`);
  location.href = `http://127.0.0.1:${port}/escape`;
  // Round trips through the shell: any allowed navigation would have started by now.
  let uri = '';
  for (let i = 0; i < 20; i++) uri = (await host.invoke('test_window', { action: 'state' })).uri;
  await report('navigation', { still: location.protocol, uri });
}

async function diag({ expect }) {
  if (expect === '#diag' && location.hash !== expect)
    await new Promise((resolve) => window.addEventListener('hashchange', resolve, { once: true }));
  await report('hash', location.hash);
}

// The real local agent, started as the tab starts it, with one plan run
// streaming so that its tree holds a worker.
async function startAgentRun() {
  const started = await settle(host.invoke('sidecar_start', {}));
  const token = await settle(host.invoke('localorvik_token', {}));
  let run = null;
  if (token.ok) {
    const reply = await settle(fetch(`http://127.0.0.1:${token.ok.port}/api/plan`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Local-Token': token.ok.token },
      body: JSON.stringify({ goal: '写一份月度总结', detail: '' }),
    }).then(async (res) => ({ status: res.status, first: new TextDecoder().decode((await res.body.getReader().read()).value) })));
    run = reply.ok ?? { error: String(reply.err) };
  }
  return { started, run, tree: await settle(host.invoke('test_agent_tree', {})) };
}

async function windowEvents() {
  const notices = [];
  window.addEventListener('orvik:native-minimize', (e) => notices.push(e.detail.minimized));
  await host.invoke('test_window', { action: 'resize' });
  while (notices.length === 0) await host.invoke('test_echo', { value: 0 });
  await report('notices', notices);
  await host.invoke('test_window', { action: 'close' });
  await report('after_close', await host.invoke('test_window', { action: 'state' }));
  await host.invoke('test_tray', { item: 'show' });
  await report('after_show', await host.invoke('test_window', { action: 'state' }));
  await host.invoke('test_set_minimize_to_tray', { value: false });
  await report('closing', await startAgentRun());
  await host.invoke('test_window', { action: 'close' });
}

async function agentRunning() {
  await report('agent_running', await startAgentRun());
  await new Promise(() => {});
}

async function quit() {
  await report('quitting', await startAgentRun());
  await host.invoke('test_tray', { item: 'quit' });
}

async function dialog({ path, savePath }) {
  await host.invoke('test_answer_dialog', { path });
  const order = [];
  const picked = settle(host.invoke('plugin:dialog|open', { title: '选择文件' })).then((r) => { order.push('dialog'); return r; });
  const echo = settle(host.invoke('test_echo', { value: 'queued' })).then((r) => { order.push('echo'); return r; });
  await report('dialog', { picked: await picked, echo: await echo, order });
  await host.invoke('test_answer_dialog', { path });
  await report('pick_command', await settle(host.invoke('dialog_pick_file', { title: '选择文件' })));
  await host.invoke('test_answer_dialog', { path: savePath });
  await report('save', await settle(host.invoke('test_pick_save', { suggestedName: 'report.md' })));
}

async function events({ count }) {
  // timed natively between the two reports (the page's clock is too coarse)
  let seen = 0;
  host.listen('test-evt', () => { seen += 1; });
  await report('events_go', count);
  await host.invoke('test_emit_then_reply', { count });
  await report('event_delivery', { count, seen });
}

// Hidden to the tray, then brought back from outside, `rounds` times: the
// reports 'hidden' and 'shown', then 'hidden2' and 'shown2', and so on.
async function secondStart({ rounds = 1 }) {
  for (let round = 1; round <= rounds; round++) {
    const suffix = round === 1 ? '' : String(round);
    await host.invoke('test_window', { action: 'close' });
    await report('hidden' + suffix, await host.invoke('test_window', { action: 'state' }));
    let state;
    do state = await host.invoke('test_window', { action: 'state' }); while (!state.visible);
    await report('shown' + suffix, state);
  }
}

// Garbage enough (some 100 MB) for the collector to run several times over.
function makeGarbage() {
  for (let round = 0; round < 20; round++) {
    const junk = [];
    for (let i = 0; i < 50000; i++) junk.push({ i, text: 'x' + i });
  }
}

const once = (name) => new Promise((resolve) => {
  const unlisten = host.listen(name, () => { unlisten(); resolve(true); });
});

// The page's standing request for events answered over and over, one event
// at a time, with garbage on both sides (a large echo fills the shell's side
// too) and listeners coming and going between. Then, unless it is the last
// load, a wait longer than the web view keeps an idle script context, with
// nothing at the shell but what `ends` names for this load, and a reload:
//   'event'  the standing request waits it out, then a call's event answers it
//   'reply'  a call waits it out too, and is answered after an event, while
//            another call has gone meanwhile
//   'reload' the standing request waits it out, then the reload drops it
async function standing({ cycles, collectEvery, idleMs, ends }) {
  const load = await host.invoke('test_load_count');
  let seen = 0;
  host.listen('test-evt', () => { seen += 1; });
  const bulk = 'x'.repeat(4 << 20);
  let echoed = true;
  for (let i = 0; i < cycles; i++) {
    await host.invoke('test_emit_then_reply', { count: 1 });
    if (i % collectEvery === 0) {
      makeGarbage();
      echoed &&= (await host.invoke('test_echo', { value: bulk })) === bulk;
      host.listen('test-evt', () => {})();
    }
  }
  const end = ends[load - 1];
  await report(`load_${load}`, { seen, echoed, end: end ?? 'none' });
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  // large messages once the wait is over: the web view reads them in a
  // script context it makes anew
  const echoBulk = async () => {
    for (let i = 0; i < 2; i++) echoed &&= (await host.invoke('test_echo', { value: bulk })) === bulk;
  };
  if (end === 'event') {
    await pause(idleMs);
    await echoBulk();
    await host.invoke('test_emit_then_reply', { count: 1 });
    await report(`idle_${load}`, { echoed, late: seen === cycles + 1 });
  } else if (end === 'reply') {
    const late = once('test-late');
    const reply = settle(host.invoke('test_reply_later', { delayMs: idleMs + 3000 }));
    await pause(idleMs);
    await echoBulk();
    await report(`idle_${load}`, { echoed, late: await late, reply: await reply });
  } else if (end === 'reload') {
    await pause(idleMs);
    await echoBulk();
    await report(`idle_${load}`, { echoed });
  }
  if (end) {
    location.reload();
    await new Promise(() => {});
  }
}

async function idle() {
  await report('ready', true);
  await new Promise(() => {});
}

const scenarios = {
  standing, secondStart, events, bridge, csp, loopback, assets, navigation, diag, windowEvents, quit, agentRunning, dialog, idle,
};
await report('hash_at_start', location.hash);
const { name, params } = await host.invoke('test_scenario');
await scenarios[name](params || {});
await report('done', true);
