// The page's end of the relay: messages marked for Talvex go to the extension and back.
(() => {
  let port = null;
  function connect() {
    port = chrome.runtime.connect({ name: "talvex-page" });
    port.onMessage.addListener((message) => window.postMessage({ talvex: "reply", message }, location.origin));
    port.onDisconnect.addListener(() => { port = null; });
  }
  window.addEventListener("message", (event) => {
    if (event.source !== window || !event.data || typeof event.data !== "object") return;
    if (event.data.talvex === "ping") {
      window.postMessage({ talvex: "ready" }, location.origin);
    } else if (event.data.talvex === "request") {
      if (!port) connect();
      port.postMessage(event.data.message);
    }
  });
  window.postMessage({ talvex: "ready" }, location.origin);
})();
