// Talvex for pages in browsers without ActiveX: the same classes and method names, each call
// answering a promise, events through on()/attachEvent(). Needs the Talvex bridge extension and
// an administrator's policy that lists the page's origin.
(function (global) {
  "use strict";
  const METHODS = {
    QuorFileCtrl: ["DownloadFile", "UploadFile", "UploadInfo", "PostMsg", "PrepareSealSign", "SaveFileDialog",
                   "StringToImage", "PostCancelMsg"],
    QuorWordCtrl: ["OpenDocument", "OpenURLFile", "OpenExcel"],
    QuorSetupCtrl: ["SetupQuorClient"],
  };
  let nextId = 1;
  const pending = new Map();
  const handlers = new Map();
  let present = false;
  const waiting = [];

  window.addEventListener("message", (event) => {
    if (event.source !== window || !event.data || typeof event.data !== "object") return;
    if (event.data.talvex === "ready") {
      present = true;
      waiting.splice(0).forEach((resolve) => resolve(true));
      return;
    }
    if (event.data.talvex !== "reply") return;
    const m = event.data.message || {};
    if (m.type === "reply" && pending.has(m.id)) {
      const { resolve, reject } = pending.get(m.id);
      pending.delete(m.id);
      if (m.hr === 0) {
        resolve(m.hr);
      } else {
        const error = new Error(m.error || `Talvex call failed: 0x${(m.hr >>> 0).toString(16).toUpperCase()}`);
        error.hr = m.hr;
        reject(error);
      }
    } else if (m.type === "event") {
      (handlers.get(`${m.class}.${m.name}`) || []).forEach((handler) => handler());
    } else if (m.type === "closed") {
      pending.forEach(({ reject }) => reject(new Error("the Talvex bridge closed")));
      pending.clear();
    }
  });

  function call(cls, method, args) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      window.postMessage({ talvex: "request", message: { type: "call", id, class: cls, method, args } },
                         location.origin);
    });
  }

  function makeObject(cls) {
    const object = {};
    METHODS[cls].forEach((name) => { object[name] = (...args) => call(cls, name, args); });
    object.on = (event, handler) => {
      const key = `${cls}.${event.replace(/^on/, "")}`;
      handlers.set(key, (handlers.get(key) || []).concat([handler]));
      return object;
    };
    object.attachEvent = object.on;
    return object;
  }

  global.TalvexBridge = {
    // Resolves true once the extension answers on this page, false after `ms` milliseconds.
    available(ms = 2000) {
      if (present) return Promise.resolve(true);
      return new Promise((resolve) => {
        waiting.push(resolve);
        window.postMessage({ talvex: "ping" }, location.origin);
        setTimeout(() => resolve(present), ms);
      });
    },
    create(cls) {
      if (!METHODS[cls]) throw new Error(`unknown Talvex class ${cls}`);
      return makeObject(cls);
    },
  };
})(window);
