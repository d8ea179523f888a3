// The bridge in a real browser: Debian's Chromium or Firefox ESR, headless, with the build's Talvex
// extension and the native host run through Wine in a prefix of this test's own (the site policy
// it sets is machine wide). Usage: node bridge_test.mjs <build dir> <source dir> [x86|x64]
// [chromium|firefox]; TALVEX_HTTP_PORT names the fixture web server.
import { createHash } from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { browserChecks, builtExtension, startBridgeWorld } from "./bridge_world.mjs";

const [build, source, arch = "x86", browserName = "chromium"] = process.argv.slice(2);
const fixturePort = process.env.TALVEX_HTTP_PORT;
const E_ACCESSDENIED = -2147024891, DISP_E_UNKNOWNNAME = -2147352570, DISP_E_BADPARAMCOUNT = -2147352562,
      DISP_E_TYPEMISMATCH = -2147352571, E_INVALIDARG = -2147024809, RPC_E_DISCONNECTED = -2147417848,
      ERROR_TIMEOUT = -2147023436, CO_E_SERVER_EXEC_FAILURE = -2146959355;
// Nine arrays deep inside the arguments: deeper than the host reads.
const DEEP = JSON.parse("[".repeat(9) + '"x"' + "]".repeat(9));
// 1.2 MB of UTF-8 in 400,000 UTF-16 units.
const CJK = "\u4e2d".repeat(400000);

const { check, fail, finish } = browserChecks("bridge test");

// The host manifests name the host beside them and only the extension, by the ID its key gives
// (Chromium, Edge) and by its add-on ID (Firefox).
const { id: keyId, addonId } = builtExtension(build);
const hostManifest = (file) => JSON.parse(fs.readFileSync(path.join(build, "bridge", file), "utf8"));
for (const [file, field, allowed] of [["com.brastel.talvex.json", "allowed_origins", `chrome-extension://${keyId}/`],
                                      ["com.brastel.talvex.firefox.json", "allowed_extensions", addonId]]) {
  const built = hostManifest(file);
  check(built.name === "com.brastel.talvex" && built.type === "stdio" && /(^|\\)TalvexBridge\.exe$/.test(built.path) &&
        JSON.stringify(built[field]) === JSON.stringify([allowed]) && Object.keys(built).length === 5,
        `${file} names the host beside it and only ${allowed}: ` + JSON.stringify(built));
}

// The host and library of the architecture asked for, from their PE headers' machine field.
const machineOf = (file) => { const b = fs.readFileSync(file); return b.readUInt16LE(b.readUInt32LE(0x3c) + 4); };
const machine = { x86: 0x14c, x64: 0x8664 }[arch];
check(machineOf(path.join(build, "bridge", "TalvexBridge.exe")) === machine && machineOf(path.join(build, "url", "Talvex.dll")) === machine,
      `the host and the library are ${arch} programs`);

const uploadMark = `browser-upload-${process.pid}`;
const world = await startBridgeWorld({ build, source, fixturePort, arch, browser: browserName,
                                       name: browserName === "firefox" ? "browser-firefox" : "browser",
                                       uploadUrl: `http://127.0.0.1:${fixturePort}/echo?${uploadMark}` });
const { browser, pageOrigin, unlistedOrigin, pagePort, work, driveC, fixture, fixtureRequests, store } = world;
// A call through the shim on a page, told as {hr, reason} once it settles, or {settled: false}.
const settle = (on, cls, method, args, bound = 20000) => on.evaluate((cls, method, args, bound) => {
  const late = new Promise((resolve) => setTimeout(() => resolve({ settled: false }), bound));
  const call = TalvexBridge.create(cls)[method](...args)
    .then((hr) => ({ hr }), (e) => ({ hr: e.hr, reason: e.reason, message: e.message }));
  return Promise.race([call, late]);
}, cls, method, args, bound);
const told = (answer) => JSON.stringify(answer).slice(0, 200);
// The user of the host's save dialog, in the browser's prefix (started now: Wine takes a while).
const dialogUser = world.windowsProgram(path.join(build, "tests", "bin", "host_dialog_user.exe"));
const watchdog = setTimeout(() => { console.log("FAIL the browser test ran out of time"); process.exit(1); }, 240000);
try {
  // Puppeteer reaches a Chromium extension's worker, not a Firefox add-on's background.
  const chromium = browserName === "chromium";
  if (chromium) {
    const patterns = await world.relayPatterns();
    check(JSON.stringify(patterns) === JSON.stringify(["http://127.0.0.1/*"]), "relay registered for the policy's origins: " + JSON.stringify(patterns));
  }

  const page = await world.openListedPage(`${pageOrigin}/roundtrip.html`);
  page.on("console", (m) => console.log("page: " + m.text()));
  check(await page.evaluate(() => TalvexBridge.available(5000)), "the listed page reaches the bridge");

  // The other extension's probe runs on the page; the host manifest does not name that extension.
  const answer = await page.evaluate(() => new Promise((resolve) => {
    window.addEventListener("message", (e) => { if (e.data && e.data.otherExtension === "answer") resolve(e.data.answer); });
    window.postMessage({ otherExtension: "try" }, location.origin);
  }));
  const refusal = { chromium: /^Access to the specified native messaging host is forbidden\.$/,
                    firefox: /^No such native application com\.brastel\.talvex$/ }[browserName];
  check(refusal.test(answer), "another extension is refused by the browser: " + answer);

  // Transfers, byte-exact both ways.
  const body = Buffer.from(Array.from({ length: 70000 }, (_, i) => (i * 7) & 0xff));
  const name = `browser-${process.pid}.bin`;
  await store(name, body);
  const t0 = Date.now();
  let hr = await page.evaluate((u, l) => TalvexBridge.create("QuorFileCtrl").DownloadFile(u, l), fixture("/file/" + name), "C:\\browser\\down.bin");
  check(hr === 0 && Buffer.compare(fs.readFileSync(driveC("browser/down.bin")), body) === 0, `DownloadFile byte-exact (${Date.now() - t0} ms)`);
  const up = `browser-up-${process.pid}`;
  hr = await page.evaluate((u, l, r) => TalvexBridge.create("QuorFileCtrl").UploadFile(u, l, r),
                           fixture("/echo?" + up), "C:\\browser\\down.bin", "C:\\browser\\reply.bin");
  const sent = await fixtureRequests(up);
  check(hr === 0 && sent.length === 1 && sent[0].sha256 === createHash("sha256").update(body).digest("hex") &&
        Buffer.compare(fs.readFileSync(driveC("browser/reply.bin")), body) === 0, "UploadFile byte-exact, the reply kept");
  const info = `browser-info-${process.pid}`;
  hr = await page.evaluate((u, r) => TalvexBridge.create("QuorFileCtrl").UploadInfo(u, "text from the page", r),
                           fixture("/echo?" + info), "C:\\browser\\info.txt");
  check(hr === 0 && fs.readFileSync(driveC("browser/info.txt"), "latin1") === "text from the page", "UploadInfo");

  // A listed server's redirect is followed to a listed origin and never to an unlisted one.
  for (const [to, listed] of [["127.0.0.1", true], ["localhost", false]]) {
    const hop = `browser-hop-${to}-${process.pid}`;
    await store(hop, "hop body");
    const target = `http://${to}:${fixturePort}/file/${hop}`, saved = `browser/${hop}.bin`;
    hr = await page.evaluate((u, l) => TalvexBridge.create("QuorFileCtrl").DownloadFile(u, l),
                             fixture(`/redirect/302?to=${encodeURIComponent(target)}&${hop}`), `C:\\${saved.replace("/", "\\")}`);
    const seen = (await fixtureRequests(hop)).map((r) => r.headers.Host);
    const kept = fs.existsSync(driveC(saved)) ? fs.readFileSync(driveC(saved), "latin1") : null;
    check(hr === 0 && seen.length === (listed ? 2 : 1) && kept === (listed ? "hop body" : null),
          `a redirect to ${listed ? "the listed" : "an unlisted"} origin ${listed ? "followed" : "not followed"}: ${told(seen)}`);
  }

  // Per-call time of a call that goes no further than the host and the library.
  const calls = await page.evaluate(async () => {
    const file = TalvexBridge.create("QuorFileCtrl");
    const times = [];
    for (let i = 0; i < 30; i++) { const t = performance.now(); await file.PostCancelMsg().catch(() => {}); times.push(performance.now() - t); }
    const mean = times.reduce((a, b) => a + b, 0) / times.length;
    return { median: times.sort((a, b) => a - b)[15], mean };
  });
  // Firefox rounds page timers to the millisecond: the mean says more there than the median.
  console.log(`figure: ${browserName}: page to host and back, 30 calls: median ${calls.median.toFixed(2)} ms, mean ${calls.mean.toFixed(2)} ms`);

  // The document round trip.
  await store("browser.doc", "a document from the server");
  await store("browser.xml", "<properties/>");
  const trip0 = Date.now();
  const event = await page.evaluate((d, p) => runRoundTrip(d, p, 90000), fixture("/file/browser.doc?id=1"), fixture("/file/browser.xml?id=1"));
  const trip = Date.now() - trip0;
  check(event === "ExcuteFinish", `every handler heard ExcuteFinish after the round trip, as onExcuteFinish and in any case: ${event} (${trip} ms)`);
  console.log(`figure: ${browserName}: document round trip: ${trip} ms`);
  check((await fixtureRequests(uploadMark)).length === 1, "the stand-in word processor sent the document back");
  await page.screenshot({ path: path.join(work, "roundtrip.png") });

  // Names in any letter case, classes by ProgID too, as the type library and the ActiveX path take them.
  const names = await page.evaluate(async () => {
    const file = TalvexBridge.create("talvex.quorfilectrl");
    return { hr: await file.postcancelmsg(), same: file.PostCancelMsg === file.POSTCANCELMSG, known: "postMSG" in file,
             unknown: file.Shutdown === undefined && !("then" in file) };
  });
  check(names.hr === 0 && names.same && names.known && names.unknown, "class and method names in any letter case: " + told(names));

  // Refusals, through the shim's promise (every one settles with its result code) and as the relay
  // answers raw messages: nothing fetched, nothing written.
  const refused = `browser-refused-${process.pid}`;
  const url = fixture("/echo?" + refused), local = "C:\\browser\\refused.bin";
  const shimCases = [
    ["DownloadFile", [fixture("/file/" + refused)], DISP_E_BADPARAMCOUNT, "wrong argument count"],
    ["DownloadFile", [fixture("/file/" + refused), 7], DISP_E_TYPEMISMATCH, "wrong argument type"],
    ["DownloadFile", [`http://localhost:${fixturePort}/file/${refused}`, local], E_ACCESSDENIED, "unlisted server"],
    ["UploadInfo", [url, "x".repeat(1100000), local], E_INVALIDARG, "over 1 MiB"],
    ["UploadInfo", [url, CJK, local], E_INVALIDARG, "over 1 MiB of UTF-8 in fewer UTF-16 units"],
    ["UploadInfo", [url, DEEP, local], E_INVALIDARG, "arguments nested too deep"],
  ];
  for (const [method, args, expected, what] of shimCases) {
    const answer = await settle(page, "QuorFileCtrl", method, args);
    check(answer.hr === expected, `refused through the shim: ${what}: ${told(answer)}`);
  }
  const raw = (message) => page.evaluate((m) => new Promise((resolve) => {
    const listener = (e) => {
      if (e.data && e.data.talvex === "reply" && e.data.message.id === m.id) { window.removeEventListener("message", listener); resolve(e.data.message); }
    };
    window.addEventListener("message", listener);
    window.postMessage({ talvex: "request", message: m }, location.origin);
    setTimeout(() => resolve({ hr: "no reply" }), 20000);
  }), message);
  const rawCases = [
    [{ type: "call", id: 9001, class: "Shell.Application", method: "ShellExecute", args: ["calc"] }, DISP_E_UNKNOWNNAME, "unknown class"],
    [{ type: "call", id: 9002, class: "QuorFileCtrl", method: "Shutdown", args: [] }, DISP_E_UNKNOWNNAME, "unknown method"],
    [{ type: "call", id: 9003, class: "QuorFileCtrl", method: "UploadInfo", args: [url, DEEP, local] }, E_INVALIDARG, "nested too deep, with its id"],
    // Only calls pass the relay: a page's hello or policy question is answered there.
    [{ type: "hello", id: 9005, origin: fixture("") }, E_INVALIDARG, "a hello from the page"],
    [{ type: "sites", id: 9006 }, E_INVALIDARG, "the policy asked by the page"],
  ];
  for (const [message, expected, what] of rawCases) {
    const reply = await raw(message);
    check(reply.hr === expected, `refused: ${what} (hr ${reply.hr}, ${reply.error})`);
  }
  // The relay counts a request's bytes as the host reads them: one of exactly 1 MiB of UTF-8 (with
  // characters JSON could escape) reaches the host, which reads it whole; one byte more is refused
  // by the relay itself.
  const exact = (id, bytes) => {
    const call = { type: "call", id, class: "QuorFileCtrl", method: "UploadInfo", args: [`http://localhost:${fixturePort}/${refused}`, "", local] };
    const room = bytes - Buffer.byteLength(JSON.stringify(call));
    call.args[1] = "\u4e2d<".repeat(Math.floor(room / 4)) + "a".repeat(room % 4);
    return call;
  };
  const atLimit = await raw(exact(9010, 1024 * 1024)), overLimit = await raw(exact(9011, 1024 * 1024 + 1));
  check(atLimit.hr === E_ACCESSDENIED && overLimit.hr === E_INVALIDARG && /over 1 MiB/.test(overLimit.error),
        `1 MiB reaches the host, a byte more is refused by the relay: ${told(atLimit)} ${told(overLimit)}`);
  const cjk = await raw({ type: "call", id: 9012, class: "QuorFileCtrl", method: "UploadInfo", args: [url, CJK, local] });
  check(/over 1 MiB/.test(cjk.error), "over 1 MiB of UTF-8 in fewer UTF-16 units is refused by the relay: " + told(cjk));
  check((await fixtureRequests(refused)).length === 0 && !fs.existsSync(driveC("browser/refused.bin")), "refusals fetched and wrote nothing");

  // Calls made while the host's save dialog is open wait for it: none runs inside the dialog's call,
  // and once the user has cancelled it every one is answered, in the order they were made.
  await page.evaluate((u, unlistedServer) => {
    const file = TalvexBridge.create("QuorFileCtrl");
    window.settled = [];
    const note = (name, call) => call.then((hr) => window.settled.push({ name, hr }), (e) => window.settled.push({ name, hr: e.hr }));
    note("SaveFileDialog", file.SaveFileDialog(u, "dialog-save.bin"));
    window.callDuringDialog = () => {
      note("PostMsg", file.PostMsg());
      note("DownloadFile refused", file.DownloadFile(unlistedServer, "C:\\browser\\refused.bin"));
      note("PostCancelMsg", file.PostCancelMsg());
    };
  }, fixture("/file/dialog-save.bin"), `http://localhost:${fixturePort}/file/${refused}`);
  const shown = await dialogUser.ask("find");
  await page.evaluate(() => window.callDuringDialog());
  // The relay answers a request it refuses itself only after it has passed on the calls before it.
  await raw({ type: "sites", id: 9100 });
  const answeredDuring = await page.evaluate(() => window.settled.length);
  const cancelled = await dialogUser.ask("cancel");
  const afterDialog = await page.evaluate(() => new Promise((resolve) => {
    const until = Date.now() + 20000;
    const look = () => (window.settled.length === 4 || Date.now() > until ? resolve(window.settled) : setTimeout(look, 20));
    look();
  }));
  const inOrder = [["SaveFileDialog", 0], ["PostMsg", 0], ["DownloadFile refused", E_ACCESSDENIED], ["PostCancelMsg", 0]]
    .map(([name, hr]) => ({ name, hr }));
  check(/^dialog \d+ /.test(shown) && answeredDuring === 0 && cancelled === "gone" && JSON.stringify(afterDialog) === JSON.stringify(inOrder),
        `calls during the save dialog (${shown}) are answered after it, in order: ${answeredDuring} during it, ${cancelled}, ${told(afterDialog)}`);

  // The page closed while its call holds the host's save dialog: the dialog stays until the user
  // closes it (the checks below run meanwhile), and then the page's host ends.
  await page.evaluate((u) => { TalvexBridge.create("QuorFileCtrl").SaveFileDialog(u, "closing-save.bin"); }, fixture("/file/closing-save.bin"));
  const closingDialog = await dialogUser.ask("find");
  await page.close();
  const closedAt = Date.now();

  // The relay comes onto every port of a listed host name; the host refuses the unlisted port.
  const unlisted = await browser.newPage();
  await unlisted.goto(`${unlistedOrigin}/roundtrip.html`);
  const other = await unlisted.evaluate(async () => ({ available: await TalvexBridge.available(20000), status: await TalvexBridge.status() }));
  const otherCall = await settle(unlisted, "QuorFileCtrl", "PostMsg", []);
  check(other.available === false && other.status.reason === "page not allowed" && otherCall.hr === E_ACCESSDENIED &&
        otherCall.reason === "page not allowed", `an unlisted port of a listed host is not available: ${told(other)} ${told(otherCall)}`);

  // No relay on an unlisted host name: calls still settle, after the wait for the extension.
  const stranger = await browser.newPage();
  await stranger.goto(`http://localhost:${pagePort}/roundtrip.html`);
  const strange = await stranger.evaluate(() => TalvexBridge.status(2000));
  const strangeCall = await settle(stranger, "QuorFileCtrl", "PostMsg", []);
  check(strange.available === false && strange.reason === "extension missing" && strangeCall.hr === ERROR_TIMEOUT &&
        strangeCall.reason === "extension missing", `an unlisted page origin gets no bridge: ${told(strange)} ${told(strangeCall)}`);

  // The host ends during a call: the call and the session's objects fail, the page hears of it, and
  // only objects made afterwards start a new host.
  const dying = await browser.newPage();
  await dying.goto(`${pageOrigin}/roundtrip.html`);
  const hostsBefore = new Set(world.hostPids());
  check(await dying.evaluate(() => TalvexBridge.available(20000)), "a second tab reaches the bridge");
  const itsHost = world.hostPids().filter((p) => !hostsBefore.has(p));
  await dying.evaluate((u) => {
    window.ended = [];
    TalvexBridge.on("sessionend", (e) => window.ended.push(e));
    window.file = TalvexBridge.create("QuorFileCtrl");
    window.held = window.file.DownloadFile(u, "C:\\browser\\held.bin").then((hr) => ({ hr }), (e) => ({ hr: e.hr, message: e.message }));
  }, `${pageOrigin}/hold`);
  for (const until = Date.now() + 30000; world.heldRequests() === 0 && Date.now() < until;) await new Promise((r) => setTimeout(r, 50));
  check(itsHost.length > 0 && world.heldRequests() === 1, `the tab's own host is in its download (${itsHost})`);
  itsHost.forEach((pid) => process.kill(pid, "SIGKILL"));
  const death = await dying.evaluate(async () => {
    const late = new Promise((resolve) => setTimeout(() => resolve({ settled: false }), 20000));
    const held = await Promise.race([window.held, late]);
    const old = await window.file.PostCancelMsg().then((hr) => ({ hr }), (e) => ({ hr: e.hr }));
    return { held, ended: window.ended, old };
  });
  const restarted = world.hostPids().filter((p) => !hostsBefore.has(p));
  check(death.held.hr === RPC_E_DISCONNECTED && death.ended.length === 1 && death.ended[0].hr === RPC_E_DISCONNECTED &&
        death.old.hr === RPC_E_DISCONNECTED && restarted.length === 0,
        `the host's end fails the running call and the old objects, and is told to the page: ${told(death)}`);
  const fresh = await settle(dying, "QuorFileCtrl", "PostCancelMsg", []);
  check(fresh.hr === 0, "an object made after the end starts a new session: " + told(fresh));

  // The closed page's dialog, open since: the browsers end a host within 2-3 s of its port's end.
  const lateBy = 5000 - (Date.now() - closedAt);
  if (lateBy > 0) await new Promise((r) => setTimeout(r, lateBy));
  const openFor = Date.now() - closedAt;
  const stayed = (await dialogUser.ask("find")) === closingDialog;
  const cancelledAt = Date.now();
  const closedDialog = await dialogUser.ask("cancel");
  const hostEnd = await dialogUser.ask("ended");
  const endedIn = Date.now() - cancelledAt;
  check(/^dialog \d+ /.test(closingDialog) && stayed && closedDialog === "gone" && hostEnd === "ended",
        `the page closed during the save dialog: the dialog (${closingDialog}) ${stayed ? "stayed" : "did not stay"} ${openFor} ms, ` +
        `until it was cancelled (${closedDialog}); its host: ${hostEnd} ${endedIn} ms after the press`);
  if (hostEnd === "ended") console.log(`figure: ${browserName}: the closed page's host ended ${endedIn} ms after its dialog was cancelled`);


  // Without the host, the relay comes onto every page, so that a page learns why it has no bridge.
  const bareProfile = path.join(work, "profile-without-host");
  fs.rmSync(bareProfile, { recursive: true, force: true });
  const lone = await world.launchBrowser(bareProfile);
  const lonePatterns = chromium ? await world.relayPatterns(lone) : "(not seen in Firefox)";
  const lonePage = await lone.newPage();
  await lonePage.goto(`${pageOrigin}/roundtrip.html`);
  const missing = await lonePage.evaluate(() => TalvexBridge.status(20000));
  const missingCall = await settle(lonePage, "QuorFileCtrl", "PostMsg", []);
  check((!chromium || JSON.stringify(lonePatterns) === JSON.stringify(["http://*/*", "https://*/*"])) && missing.reason === "host missing" &&
        missingCall.hr === CO_E_SERVER_EXEC_FAILURE, `a browser without the host: ${told(lonePatterns)} ${told(missing)} ${told(missingCall)}`);
  // A host that takes longer to start than the wait for the extension: the call waits for it.
  const slowLauncher = path.join(work, "talvex-bridge-host-slow.sh");
  fs.writeFileSync(slowLauncher, `#!/bin/sh\nsleep 7\nexec '${world.launcher}' "$@"\n`, { mode: 0o755 });
  world.registerHost(bareProfile, slowLauncher);
  const slowCall = await settle(lonePage, "QuorFileCtrl", "PostCancelMsg", [], 40000);
  check(slowCall.hr === 0, "a call waits for a host that is slow to start: " + told(slowCall));
} catch (e) {
  fail(e);
} finally {
  clearTimeout(watchdog);
  await world.close();
  console.log("host stderr: " + world.hostErrors());
}
finish();
