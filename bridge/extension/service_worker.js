// Relays between each page's content script and a native host of its own. The page's origin is
// the one the browser reports for the page's port, never one the page names.
const HOST = "com.brastel.talvex";
const RELAY_ID = "talvex-relay";
// What the host takes in one request, in bytes of the UTF-8 frame the browser writes; a longer
// one is answered here and never sent.
const REQUEST_LIMIT = 1024 * 1024;
const E_INVALIDARG = -2147024809;
// Where the host cannot be reached, every page may ask, so that it learns why there is no bridge.
const ANY_PAGE = ["http://*/*", "https://*/*"];

// Chromium's match patterns take no port: the host compares the exact origin.
function matchPattern(site) {
  const m = /^(https?):\/\/(\*\.)?([^/:]+)(:\d+)?\/?$/i.exec(site);
  return m ? `${m[1].toLowerCase()}://${m[2] || ""}${m[3].toLowerCase()}/*` : null;
}

// The browser writes a message to the host as its JSON text in UTF-8.
function frameBytes(message) {
  const json = JSON.stringify(message);
  let bytes = 0;
  for (let i = 0; i < json.length; i++) {
    const unit = json.charCodeAt(i);
    if (unit < 0x80) bytes += 1;
    else if (unit < 0x800) bytes += 2;
    else if (unit >= 0xd800 && unit < 0xdc00) { bytes += 4; i++; }  // a pair; JSON text escapes lone halves
    else bytes += 3;
  }
  return bytes;
}

// The content script goes only onto the origins of the administrator's policy, as the host reads it.
async function registerRelay() {
  let matches;
  try {
    const reply = await chrome.runtime.sendNativeMessage(HOST, { type: "sites" });
    const sites = (reply && Array.isArray(reply.sites)) ? reply.sites : [];
    matches = [...new Set(sites.map(matchPattern).filter(Boolean))];
  } catch (e) {
    matches = ANY_PAGE;
  }
  const registered = await chrome.scripting.getRegisteredContentScripts({ ids: [RELAY_ID] });
  if (registered.length) await chrome.scripting.unregisterContentScripts({ ids: [RELAY_ID] });
  if (matches.length) {
    await chrome.scripting.registerContentScripts([
      { id: RELAY_ID, matches, js: ["content_script.js"], runAt: "document_start", persistAcrossSessions: false },
    ]);
  }
  return matches;
}

const relayReady = registerRelay();
chrome.runtime.onStartup.addListener(() => { registerRelay(); });
// For the tests and for an administrator's console: the patterns in force.
self.talvexRelayReady = relayReady;

chrome.runtime.onConnect.addListener((page) => {
  const origin = page.sender && page.sender.origin;
  if (page.name !== "talvex-page" || !origin || !page.sender.tab) {
    page.disconnect();
    return;
  }
  const native = chrome.runtime.connectNative(HOST);
  native.postMessage({ type: "hello", origin });
  // The host answers the calls in the order they were sent; a refusal of a frame it could not
  // read names no id, and is the answer to the oldest call still open.
  const open = [];
  native.onMessage.addListener((message) => {
    if (message && message.type === "reply") {
      const at = open.indexOf(message.id);
      if (at >= 0) open.splice(at, 1);
      else if (message.id === null && open.length) message = { ...message, id: open.shift() };
    }
    try { page.postMessage(message); } catch (e) { /* the page went while its call ran */ }
  });
  native.onDisconnect.addListener(() => {
    // Chromium tells why in lastError, Firefox on the port.
    const why = chrome.runtime.lastError || native.error;
    const error = why ? why.message : "the host closed its pipe";
    try { page.postMessage({ type: "closed", error }); page.disconnect(); } catch (e) { /* the page went first */ }
  });
  page.onMessage.addListener((m) => {
    if (!m || typeof m !== "object") return;
    // Only calls pass: the page cannot say hello for another origin, nor read the policy.
    if (m.type !== "call") {
      if (m.id !== undefined) page.postMessage({ type: "reply", id: m.id, hr: E_INVALIDARG, error: "only calls pass" });
      return;
    }
    const call = { type: "call", id: m.id, class: m.class, method: m.method, args: m.args };
    if (frameBytes(call) > REQUEST_LIMIT) {
      page.postMessage({ type: "reply", id: m.id, hr: E_INVALIDARG, error: "request over 1 MiB of UTF-8" });
      return;
    }
    open.push(m.id);
    native.postMessage(call);
  });
  // A call still running may hold a dialog of the user's, which the browser would take away with
  // the host soon after its port closes: the host is told instead, and ends once that call returns.
  page.onDisconnect.addListener(() => {
    if (open.length) native.postMessage({ type: "end" });
    else native.disconnect();
  });
});
