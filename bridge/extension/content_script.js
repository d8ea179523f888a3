// The page's end of the relay: messages marked for Talvex go to the extension and back. The page
// hears "ready" only once the host has accepted its origin; a session that ends is told to it.
(() => {
  let port = null;
  let answer = null;  // what the host said to this page's hello, while its session lasts
  const post = (data) => window.postMessage(data, location.origin);

  function connect() {
    const own = chrome.runtime.connect({ name: "talvex-page" });
    let ended = false;
    const end = (error) => {
      if (ended) return;
      ended = true;
      const had = answer;
      port = null;
      answer = null;
      if (!had) post({ talvex: "unavailable", reason: "host missing", error });
      else if (had.talvex === "ready") post({ talvex: "reply", message: { type: "closed", error } });
    };
    own.onMessage.addListener((message) => {
      if (message && message.type === "hello") {
        answer = message.allowed ? { talvex: "ready" } : { talvex: "unavailable", reason: "page not allowed" };
        post(answer);
      } else if (message && message.type === "closed") {
        end(message.error);
      } else {
        post({ talvex: "reply", message });
      }
    });
    own.onDisconnect.addListener(() => end("the Talvex extension went away"));
    port = own;
  }

  window.addEventListener("message", (event) => {
    if (event.source !== window || !event.data || typeof event.data !== "object") return;
    if (event.data.talvex === "ping") {
      post({ talvex: "present" });
      if (answer) post(answer);
      else if (!port) connect();
    } else if (event.data.talvex === "request") {
      if (!port) connect();
      port.postMessage(event.data.message);
    }
  });
})();
