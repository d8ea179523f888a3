// Tries the Talvex host and reports how the browser answered (Chromium sets lastError, Firefox
// the port's error), to its probe on a page.
self.tryTalvexHost = () => new Promise((resolve) => {
  const port = chrome.runtime.connectNative("com.brastel.talvex");
  port.onDisconnect.addListener(() => {
    const error = chrome.runtime.lastError || port.error;
    resolve(error ? error.message : "closed");
  });
  port.onMessage.addListener((m) => resolve("answered: " + JSON.stringify(m)));
  port.postMessage({ type: "sites" });
});
chrome.runtime.onMessage.addListener((message, sender, reply) => {
  if (!message || !message.tryTalvexHost) return false;
  self.tryTalvexHost().then(reply);
  return true;
});
