// Relays between each page's content script and a native host of its own. The page's origin is
// the one the browser reports for the page's port, never one the page names.
const HOST = "com.brastel.talvex";
const RELAY_ID = "talvex-relay";
// What the host takes in one request; a longer one is answered here and never sent.
const REQUEST_LIMIT = 1024 * 1024;
const E_INVALIDARG = -2147024809;

// Chromium's match patterns take no port: the host compares the exact origin.
function matchPattern(site) {
  const m = /^(https?):\/\/(\*\.)?([^/:]+)(:\d+)?\/?$/i.exec(site);
  return m ? `${m[1].toLowerCase()}://${m[2] || ""}${m[3].toLowerCase()}/*` : null;
}

// The content script goes only onto the origins of the administrator's policy, as the host reads it.
async function registerRelay() {
  let sites = [];
  try {
    const reply = await chrome.runtime.sendNativeMessage(HOST, { type: "sites" });
    sites = (reply && Array.isArray(reply.sites)) ? reply.sites : [];
  } catch (e) {
    sites = [];
  }
  const matches = [...new Set(sites.map(matchPattern).filter(Boolean))];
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
  native.onMessage.addListener((message) => page.postMessage(message));
  native.onDisconnect.addListener(() => {
    try { page.postMessage({ type: "closed" }); page.disconnect(); } catch (e) { /* the page went first */ }
  });
  page.onMessage.addListener((m) => {
    // Only calls pass: the page cannot say hello for another origin.
    if (!m || m.type !== "call") return;
    if (JSON.stringify(m).length > REQUEST_LIMIT) {
      page.postMessage({ type: "reply", id: m.id, hr: E_INVALIDARG, error: "request too large" });
      return;
    }
    native.postMessage({ type: "call", id: m.id, class: m.class, method: m.method, args: m.args });
  });
  page.onDisconnect.addListener(() => native.disconnect());
});
