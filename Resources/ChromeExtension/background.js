// Velvix's browser extension: reports every tab change of this browser to the Velvix switcher
// through its native-messaging host, and carries out the switcher's commands (activate, close,
// move, sync). One JSON object per message, in the switcher's own vocabulary.

const HOST = "com.kolvi.velvix";
// A host that will not stay (the switcher is not running) is tried again after a delay that
// doubles up to a minute; a connection that lasts sets it back to the first. The browser stops
// this worker, its timers with it, once it has been idle for half a minute: an alarm, which the
// browser wakes the worker for, then tries again every half minute until a connection lasts, so
// a switcher started later finds this browser without anyone touching it.
const RECONNECT_DELAY_MS = 2000;
const RECONNECT_DELAY_MAX_MS = 60000;
const LASTING_CONNECTION_MS = 10000;
const RETRY_ALARM = "velvix-retry";
const RETRY_ALARM_MINUTES = 0.5;
const SYNC_DELAY_MS = 250;
// A page that changes its title many times a second is reported at most this often: the last
// change always follows.
const UPDATE_INTERVAL_MS = 250;
// The switcher needs an address or a title only as a label and a key: past this many characters
// the rest is left out. An icon address that long (inline image data) is left out whole.
const TEXT_LIMIT = 8192;
// The relay carries messages of up to 4 MiB; a sync stays well under that, measured as UTF-8,
// with room for the note of what it left out.
const MESSAGE_LIMIT_BYTES = 3.5 * 1024 * 1024;
const NOTE_ROOM_BYTES = 512;

let port = null;
let session = null;
let syncTimer = null;
let reconnectTimer = null;
let connecting = null;
let reconnectDelay = RECONNECT_DELAY_MS;
const updates = new Map(); // tab id -> { last: when it was last reported, timer: a report due }

// Which browser this is, by the brands it announces; the switcher checks it against the process
// that started its host anyway. The list follows the brands of the switcher's table of browsers,
// each named by its first case there (a test holds the two together).
function browserName() {
  const brands = ((navigator.userAgentData && navigator.userAgentData.brands) || []).map((b) => b.brand);
  const known = [
    ["Google Chrome", "chrome"],
    ["Microsoft Edge", "edge"],
    ["Brave", "brave"],
    ["Opera GX", "operaGX"],
    ["Opera", "opera"],
    ["Vivaldi", "vivaldi"],
    ["Chromium", "chromium"],
  ];
  for (const [brand, name] of known) if (brands.includes(brand)) return name;
  return "chrome";
}
const BROWSER = browserName();

// One identifier per run of the browser, kept while the service worker sleeps and wakes.
async function sessionID() {
  if (session) return session;
  const stored = await chrome.storage.session.get("velvixSession");
  session = stored.velvixSession;
  if (!session) {
    session = crypto.randomUUID();
    await chrome.storage.session.set({ velvixSession: session });
  }
  return session;
}

function send(event, fields) {
  if (!port) return;
  const message = Object.assign({ browser: BROWSER, event: event, session: session }, fields || {});
  try {
    port.postMessage(message);
  } catch (e) {
    port = null;
  }
}

// At most `limit` characters, never ending inside a character that takes two.
function shortened(text, limit) {
  if (text.length <= limit) return text;
  let end = limit;
  const last = text.charCodeAt(end - 1);
  if (end > 0 && last >= 0xd800 && last <= 0xdbff) end -= 1;
  return text.slice(0, end);
}

function pack(tab, limit = TEXT_LIMIT, icon = true) {
  const packed = {
    tabId: tab.id,
    windowId: tab.windowId,
    index: tab.index,
    title: shortened(tab.title || "", limit),
    url: shortened(tab.url || tab.pendingUrl || "", limit),
    isPrivate: !!tab.incognito,
    active: !!tab.active,
  };
  if (icon && typeof tab.favIconUrl === "string" && tab.favIconUrl && tab.favIconUrl.length <= limit)
    packed.favIconUrl = tab.favIconUrl;
  return packed;
}

function utf8Length(text) {
  return new TextEncoder().encode(text).length;
}

// The whole list of windows and tabs in one message under the relay's limit. When it is too
// long, what must go goes in this order, each step only when the ones before were not enough:
// the tabs' icon addresses; the inactive tabs' texts, shorter and then none; the inactive tabs of
// whole windows, the windows with the most first; the active tabs' texts, shorter and then none.
// A sync must list every tab at once (the switcher drops the tabs a sync leaves out), so the tabs
// it lists shortened follow whole in an update of their own; the tabs of the windows it lists
// bare are gone from the switcher until they are used again. The sync says what it left out.
async function sendSync() {
  const windows = await chrome.windows.getAll({ populate: true, windowTypes: ["normal"] });
  const fields = (cut, bare) => ({
    windows: windows.map((w) => ({
      windowId: w.id,
      focused: !!w.focused,
      tabs: (w.tabs || [])
        .filter((t) => t.active || !bare.has(w.id))
        .map((t) => pack(t, t.active ? cut.active : cut.inactive, cut.icons)),
    })),
  });
  // Measured window by window: the envelope, each window and the commas between them.
  const envelope = utf8Length(JSON.stringify({ browser: BROWSER, event: "sync", session: session, windows: [] }));
  const room = MESSAGE_LIMIT_BYTES - envelope - NOTE_ROOM_BYTES;
  const sizes = (cut, bare) => fields(cut, bare).windows.map((w) => utf8Length(JSON.stringify(w)) + 1);
  const total = (list) => list.reduce((sum, size) => sum + size, 0);

  const cuts = [
    { icons: true, inactive: TEXT_LIMIT, active: TEXT_LIMIT },
    { icons: false, inactive: TEXT_LIMIT, active: TEXT_LIMIT },
    { icons: false, inactive: 256, active: TEXT_LIMIT },
    { icons: false, inactive: 0, active: TEXT_LIMIT },
  ];
  const bare = new Set();
  let cut = cuts[0];
  let size = total(sizes(cut, bare));
  for (let step = 1; step < cuts.length && size > room; step++) {
    cut = cuts[step];
    size = total(sizes(cut, bare));
  }
  if (size > room) {
    // Whole windows' inactive tabs, the windows with the most of them first.
    const full = sizes(cut, bare);
    const lean = sizes(cut, new Set(windows.map((w) => w.id)));
    const order = windows.map((w, i) => i).sort((a, b) => (windows[b].tabs || []).length - (windows[a].tabs || []).length);
    for (const i of order) {
      if (size <= room) break;
      if (full[i] === lean[i]) continue; // nothing but its active tab
      bare.add(windows[i].id);
      size -= full[i] - lean[i];
    }
  }
  for (const active of [256, 0]) {
    if (size <= room) break;
    cut = Object.assign({}, cut, { active: active });
    size = total(sizes(cut, bare));
  }
  const note = leftOut(windows, cut, bare);
  if (size > room) {
    console.warn("Velvix: even a sync of bare windows passes the relay's limit; it is not sent (" + note + ")");
    return;
  }
  const message = fields(cut, bare);
  if (note) {
    message.trimmed = note;
    console.warn("Velvix: to stay under the relay's limit, the sync left out " + note);
  }
  send("sync", message);
  if (cut === cuts[0]) return;
  for (const w of windows)
    for (const t of w.tabs || []) {
      if (!t.active && bare.has(w.id)) continue;
      const whole = pack(t);
      if (JSON.stringify(whole) !== JSON.stringify(pack(t, t.active ? cut.active : cut.inactive, cut.icons)))
        send("updated", { tab: whole });
    }
}

// What a sync left out to stay under the relay's limit, in words; empty when nothing was.
function leftOut(windows, cut, bare) {
  const counts = { icons: 0, inactive: 0, bareTabs: 0, active: 0 };
  for (const w of windows)
    for (const t of w.tabs || []) {
      if (!t.active && bare.has(w.id)) {
        counts.bareTabs++;
        continue;
      }
      const whole = pack(t);
      const sent = pack(t, t.active ? cut.active : cut.inactive, cut.icons);
      if (whole.favIconUrl && !sent.favIconUrl) counts.icons++;
      if (whole.title !== sent.title || whole.url !== sent.url) counts[t.active ? "active" : "inactive"]++;
    }
  const texts = (count, which, limit) =>
    "the texts of " + count + " " + which + " tab(s)" + (limit > 0 ? " past " + limit + " characters" : "");
  const parts = [];
  if (counts.icons > 0) parts.push("the icons of " + counts.icons + " tab(s)");
  if (counts.inactive > 0) parts.push(texts(counts.inactive, "inactive", cut.inactive));
  if (bare.size > 0) parts.push("the " + counts.bareTabs + " inactive tab(s) of " + bare.size + " window(s)");
  if (counts.active > 0) parts.push(texts(counts.active, "active", cut.active));
  return parts.join(", ");
}

// Tabs that appear are only known to the switcher after a full sync; several in a row make one.
function scheduleSync() {
  if (syncTimer) clearTimeout(syncTimer);
  syncTimer = setTimeout(() => {
    syncTimer = null;
    sendSync().catch(() => {});
  }, SYNC_DELAY_MS);
}

async function reportActivated(tabId, windowFocused) {
  const tab = await chrome.tabs.get(tabId);
  if (windowFocused === undefined) {
    const win = await chrome.windows.get(tab.windowId);
    windowFocused = !!win.focused;
  }
  send("activated", { tab: pack(tab), windowFocused: windowFocused });
}

async function reportUpdated(tabId) {
  send("updated", { tab: pack(await chrome.tabs.get(tabId)) });
}

// A tab's title, address or icon changed: reported now, or, when it was reported within the
// interval, once at its end with what the tab shows then.
function reportChanged(tabId) {
  const now = Date.now();
  let entry = updates.get(tabId);
  if (entry && entry.timer) return Promise.resolve();
  if (!entry || now - entry.last >= UPDATE_INTERVAL_MS) {
    updates.set(tabId, { last: now, timer: null });
    return reportUpdated(tabId);
  }
  entry.timer = setTimeout(() => {
    entry.timer = null;
    entry.last = Date.now();
    reportUpdated(tabId).catch(() => {});
  }, entry.last + UPDATE_INTERVAL_MS - now);
  return Promise.resolve();
}

function forgetChanges(tabId) {
  const entry = updates.get(tabId);
  if (entry && entry.timer) clearTimeout(entry.timer);
  updates.delete(tabId);
}

// A command that failed is reported, so the switcher's log says why nothing happened; the tab
// it named may be gone, so a sync follows.
async function run(command) {
  if (!command || typeof command.cmd !== "string") return;
  try {
    await runCommand(command);
  } catch (e) {
    send("cmdresult", { cmd: command.cmd, ok: false, error: String((e && e.message) || e) });
    scheduleSync();
  }
}

async function runCommand(command) {
  switch (command.cmd) {
    case "activate":
      await chrome.tabs.update(command.tabId, { active: true });
      if (Number.isInteger(command.windowId)) await chrome.windows.update(command.windowId, { focused: true });
      break;
    case "close":
      await chrome.tabs.remove(command.tabId);
      break;
    case "move": {
      const [moved, target] = await Promise.all([chrome.tabs.get(command.tabId), chrome.tabs.get(command.targetTabId)]);
      // Within one window a tab moved to the right leaves a gap first: the target's own index is
      // then the place just after it.
      const rightward = moved.windowId === target.windowId && moved.index < target.index;
      await chrome.tabs.move(command.tabId, { windowId: target.windowId, index: rightward ? target.index : target.index + 1 });
      await chrome.tabs.update(command.tabId, { active: true });
      await chrome.windows.update(target.windowId, { focused: true });
      break;
    }
    case "sync":
      await sendSync();
      break;
  }
}

// One connect attempt at a time: the events of a starting browser all ask for the port while the
// first attempt still waits for its session, and each would start a relay of its own.
function connect() {
  if (port) return Promise.resolve();
  if (!connecting) connecting = openPort().finally(() => (connecting = null));
  return connecting;
}

async function openPort() {
  if (reconnectTimer) {
    clearTimeout(reconnectTimer);
    reconnectTimer = null;
  }
  await sessionID();
  // A worker the browser started again goes on with the delay its predecessor had reached.
  const stored = await chrome.storage.session.get("velvixRetryDelay");
  if (typeof stored.velvixRetryDelay === "number") reconnectDelay = stored.velvixRetryDelay;
  if (port) return;
  keepRetrying(); // until this connection lasts, should the worker be stopped meanwhile
  const opened = chrome.runtime.connectNative(HOST);
  const openedAt = Date.now();
  port = opened;
  opened.onMessage.addListener((command) => {
    run(command).catch(() => {});
  });
  opened.onDisconnect.addListener(() => {
    void chrome.runtime.lastError;
    if (port === opened) port = null;
    if (Date.now() - openedAt >= LASTING_CONNECTION_MS) reconnectDelay = RECONNECT_DELAY_MS;
    keepRetrying();
    if (reconnectTimer) return;
    reconnectTimer = setTimeout(() => {
      reconnectTimer = null;
      connect().catch(() => {});
    }, reconnectDelay);
    reconnectDelay = Math.min(reconnectDelay * 2, RECONNECT_DELAY_MAX_MS);
    chrome.storage.session.set({ velvixRetryDelay: reconnectDelay }).catch(() => {});
  });
  // A connection that lasts needs no more retries.
  setTimeout(() => {
    if (port !== opened) return;
    chrome.alarms.clear(RETRY_ALARM).catch(() => {});
    chrome.storage.session.remove("velvixRetryDelay").catch(() => {});
  }, LASTING_CONNECTION_MS);
  send("hello");
  await sendSync();
}

// The alarm outlives this worker, which the browser stops when it is idle; the retry timer lives
// only as long as the worker.
function keepRetrying() {
  chrome.alarms.create(RETRY_ALARM, { delayInMinutes: RETRY_ALARM_MINUTES, periodInMinutes: RETRY_ALARM_MINUTES });
}

// An event connects when no port is open, unless a retry is already waiting for its delay.
function guard(work) {
  return (...args) => {
    const step = port || reconnectTimer ? Promise.resolve() : connect();
    step.then(() => work(...args)).catch(() => {});
  };
}

chrome.tabs.onActivated.addListener(guard((info) => reportActivated(info.tabId)));
chrome.tabs.onUpdated.addListener(
  guard((tabId, change) => {
    if ("title" in change || "url" in change || "favIconUrl" in change) return reportChanged(tabId);
  })
);
chrome.tabs.onMoved.addListener(guard((tabId) => reportUpdated(tabId)));
chrome.tabs.onAttached.addListener(guard((tabId) => reportUpdated(tabId)));
// The tabs right of a detached one move one place left in the window it left.
chrome.tabs.onDetached.addListener(
  guard(async (tabId, info) => {
    const rest = await chrome.tabs.query({ windowId: info.oldWindowId });
    for (const tab of rest) if (tab.index >= info.oldPosition) send("updated", { tab: pack(tab) });
  })
);
chrome.tabs.onCreated.addListener(guard(() => scheduleSync()));
chrome.tabs.onRemoved.addListener(
  guard((tabId) => {
    forgetChanges(tabId);
    send("removed", { tabId: tabId });
  })
);
chrome.tabs.onReplaced.addListener(
  guard(async (addedTabId, removedTabId) => {
    send("replaced", { replacedTabId: removedTabId, tab: pack(await chrome.tabs.get(addedTabId)) });
  })
);
chrome.windows.onFocusChanged.addListener(
  guard(async (windowId) => {
    if (windowId === chrome.windows.WINDOW_ID_NONE) return;
    const [tab] = await chrome.tabs.query({ active: true, windowId: windowId });
    if (tab) send("activated", { tab: pack(tab), windowFocused: true });
  })
);
chrome.alarms.onAlarm.addListener((alarm) => {
  if (alarm.name === RETRY_ALARM && !port && !reconnectTimer) connect().catch(() => {});
});
chrome.runtime.onStartup.addListener(() => connect().catch(() => {}));
chrome.runtime.onInstalled.addListener(() => connect().catch(() => {}));
connect().catch(() => {});
