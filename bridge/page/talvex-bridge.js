// Talvex for pages in browsers without ActiveX: the same classes and method names (in any letter
// case, as the type library takes them), each call answering a promise, events through
// on()/attachEvent(). Needs the Talvex bridge extension, its host, and an administrator's policy
// that lists the page's origin. Types: talvex-bridge.d.ts.
(function (global) {
  "use strict";
  const METHODS = {
    QuorFileCtrl: ["DownloadFile", "UploadFile", "UploadInfo", "PostMsg", "PrepareSealSign", "SaveFileDialog",
                   "StringToImage", "PostCancelMsg"],
    QuorWordCtrl: ["OpenDocument", "OpenURLFile", "OpenExcel"],
    QuorSetupCtrl: ["SetupQuorClient"],
  };
  // The result codes of the failures the shim reports itself.
  const E_ACCESSDENIED = -2147024891;            // 0x80070005
  const CO_E_SERVER_EXEC_FAILURE = -2146959355;  // 0x80080005
  const ERROR_TIMEOUT = -2147023436;             // 0x800705B4
  const RPC_E_DISCONNECTED = -2147417848;        // 0x80010108
  const DISP_E_UNKNOWNNAME = -2147352570;        // 0x80020006
  const DISP_E_TYPEMISMATCH = -2147352571;       // 0x80020005
  const E_FAIL = -2147467259;                    // 0x80004005
  const REASON_HR = { "extension missing": ERROR_TIMEOUT, "host missing": CO_E_SERVER_EXEC_FAILURE,
                      "page not allowed": E_ACCESSDENIED };
  const DEFAULT_WAIT = 5000;
  // A call waits this long for a host that is still starting, once the extension has answered.
  const HOST_WAIT = 30000;

  let nextId = 1;
  let session = 0;       // counts the sessions that ended; an object belongs to the one it was made in
  let ready = false;     // the host accepted this page in the current session
  let present = false;   // the extension answered on this page
  const waiting = [];
  const pending = new Map();
  const objects = [];    // the current session's objects, which hear its events
  const sessionEndHandlers = [];

  function failure(hr, message, reason) {
    const error = new Error(message);
    error.hr = hr;
    if (reason) error.reason = reason;
    return error;
  }

  function hex(hr) { return "0x" + (hr >>> 0).toString(16).toUpperCase().padStart(8, "0"); }

  function callEach(handlers, argument) {
    handlers.forEach((handler) => {
      try { handler(argument); } catch (e) { setTimeout(() => { throw e; }); }
    });
  }

  function answerWaiting(state) {
    waiting.splice(0).forEach((resolve) => resolve(state));
  }

  function endSession(error) {
    session++;
    ready = false;
    objects.length = 0;
    const ended = pending;
    const calls = [...ended.values()];
    ended.clear();
    calls.forEach(({ reject }) =>
      reject(failure(RPC_E_DISCONNECTED, "the Talvex host ended during the call" + (error ? `: ${error}` : ""))));
    callEach(sessionEndHandlers, { hr: RPC_E_DISCONNECTED, error: error || "" });
  }

  window.addEventListener("message", (event) => {
    if (event.source !== window || !event.data || typeof event.data !== "object") return;
    const data = event.data;
    if (data.talvex === "present") {
      present = true;
    } else if (data.talvex === "ready") {
      present = true;
      ready = true;
      answerWaiting({ available: true, reason: "" });
    } else if (data.talvex === "unavailable") {
      present = true;
      answerWaiting({ available: false, reason: String(data.reason || "host missing") });
    } else if (data.talvex === "reply") {
      const m = data.message || {};
      if (m.type === "reply" && pending.has(m.id)) {
        const { resolve, reject } = pending.get(m.id);
        pending.delete(m.id);
        if (m.hr === 0) {
          resolve(0);
        } else {
          const hr = typeof m.hr === "number" ? m.hr : E_FAIL;
          reject(failure(hr, m.error ? `${m.error} (${hex(hr)})` : `Talvex call failed: ${hex(hr)}`));
        }
      } else if (m.type === "event") {
        const name = String(m.name).toLowerCase();
        objects.filter((o) => o.cls === m.class).forEach((o) => callEach(o.handlers.get(name) || []));
      } else if (m.type === "closed") {
        endSession(m.error);
      }
    }
  });

  // Whether the host has accepted this page, and if not, why: "extension missing" (no extension
  // answered within ms: none is installed, or the page's host name is not in the policy),
  // "host missing" (the extension could not start the host, or it did not answer within hostMs),
  // "page not allowed".
  function status(ms = DEFAULT_WAIT, hostMs = ms) {
    if (ready) return Promise.resolve({ available: true, reason: "" });
    return new Promise((resolve) => {
      const started = Date.now();
      let timer;
      const giveUp = () => {
        if (present && Date.now() - started < hostMs) {
          timer = setTimeout(giveUp, hostMs - (Date.now() - started));
          return;
        }
        const at = waiting.indexOf(settle);
        if (at >= 0) waiting.splice(at, 1);
        resolve({ available: false, reason: present ? "host missing" : "extension missing" });
      };
      timer = setTimeout(giveUp, ms);
      function settle(state) {
        clearTimeout(timer);
        resolve(state);
      }
      waiting.push(settle);
      window.postMessage({ talvex: "ping" }, location.origin);
    });
  }

  async function call(born, cls, method, args) {
    const ended = () => failure(RPC_E_DISCONNECTED, `the Talvex session of this ${cls} ended: create the object again`);
    if (born !== session) throw ended();
    const state = await status(DEFAULT_WAIT, HOST_WAIT);
    if (!state.available) {
      throw failure(REASON_HR[state.reason] || E_FAIL, `no Talvex bridge on this page: ${state.reason}`, state.reason);
    }
    if (born !== session) throw ended();
    return new Promise((resolve, reject) => {
      const id = nextId++;
      const message = { type: "call", id, class: cls, method, args };
      try {
        window.postMessage({ talvex: "request", message }, location.origin);
      } catch (e) {
        reject(failure(DISP_E_TYPEMISMATCH, "an argument is neither text nor a number"));
        return;
      }
      pending.set(id, { resolve, reject });
    });
  }

  const eventKey = (event) => String(event).replace(/^on/i, "").toLowerCase();

  function makeObject(cls) {
    const born = session;
    const own = { cls, handlers: new Map() };
    const object = {};
    METHODS[cls].forEach((name) => { object[name] = (...args) => call(born, cls, name, args); });
    object.on = (event, handler) => {
      const key = eventKey(event);
      own.handlers.set(key, (own.handlers.get(key) || []).concat([handler]));
      return proxy;
    };
    object.off = (event, handler) => {
      const key = eventKey(event);
      own.handlers.set(key, (own.handlers.get(key) || []).filter((h) => h !== handler));
      return proxy;
    };
    object.attachEvent = object.on;
    object.detachEvent = object.off;
    const names = new Map(Object.keys(object).map((name) => [name.toLowerCase(), name]));
    const named = (target, key) =>
      (typeof key === "string" && !(key in target) && names.has(key.toLowerCase())) ? names.get(key.toLowerCase()) : key;
    const proxy = new Proxy(object, {
      get: (target, key) => target[named(target, key)],
      has: (target, key) => named(target, key) in target,
    });
    objects.push(own);
    return proxy;
  }

  const CLASSES = new Map(Object.keys(METHODS).map((cls) => [cls.toLowerCase(), cls]));

  global.TalvexBridge = {
    // Resolves true once the host has accepted this page, false otherwise (status() tells why).
    available(ms = DEFAULT_WAIT) {
      return status(ms).then((state) => state.available);
    },
    status: (ms = DEFAULT_WAIT) => status(ms),
    // A class by its short name or its ProgID, in any letter case.
    create(name) {
      const cls = CLASSES.get(String(name).replace(/^Talvex\./i, "").toLowerCase());
      if (!cls) throw failure(DISP_E_UNKNOWNNAME, `unknown Talvex class ${name}`);
      return makeObject(cls);
    },
    // "sessionend": the host ended; the objects made before answer RPC_E_DISCONNECTED from then on.
    on(event, handler) {
      if (eventKey(event) !== "sessionend") throw failure(DISP_E_UNKNOWNNAME, `unknown event ${event}`);
      sessionEndHandlers.push(handler);
      return this;
    },
  };
})(window);
