// Tries the Talvex host and reports how the browser answered.
self.tryTalvexHost = () => new Promise((resolve) => {
  const port = chrome.runtime.connectNative("com.brastel.talvex");
  port.onDisconnect.addListener(() => resolve(chrome.runtime.lastError ? chrome.runtime.lastError.message : "closed"));
  port.onMessage.addListener((m) => resolve("answered: " + JSON.stringify(m)));
  port.postMessage({ type: "sites" });
});
