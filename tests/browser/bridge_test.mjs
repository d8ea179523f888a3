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
      DISP_E_TYPEMISMATCH = -2147352571, E_INVALIDARG = -2147024809;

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
const { browser, pageOrigin, pagePort, work, driveC, fixture, fixtureRequests, store } = world;
const watchdog = setTimeout(() => { console.log("FAIL the browser test ran out of time"); process.exit(1); }, 240000);
try {
  // Puppeteer reaches a Chromium extension's worker, not a Firefox add-on's background.
  if (browserName === "chromium") {
    const patterns = await world.relayPatterns();
    check(JSON.stringify(patterns) === JSON.stringify(["http://127.0.0.1/*"]), "relay registered for the policy's origins: " + JSON.stringify(patterns));
  }

  const page = await world.openListedPage(`${pageOrigin}/roundtrip.html`);
  page.on("console", (m) => console.log("page: " + m.text()));
  check(await page.evaluate(() => TalvexBridge.available(5000)), "the listed page reaches the bridge");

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
  check(event === "ExcuteFinish", `the page heard ExcuteFinish after the round trip (${trip} ms)`);
  console.log(`figure: ${browserName}: document round trip: ${trip} ms`);
  check((await fixtureRequests(uploadMark)).length === 1, "the stand-in word processor sent the document back");
  await page.screenshot({ path: path.join(work, "roundtrip.png") });

  // Refusals: nothing fetched, nothing written.
  const raw = (message) => page.evaluate((m) => new Promise((resolve) => {
    const listener = (e) => {
      if (e.data && e.data.talvex === "reply" && e.data.message.id === m.id) { window.removeEventListener("message", listener); resolve(e.data.message); }
    };
    window.addEventListener("message", listener);
    window.postMessage({ talvex: "request", message: m }, location.origin);
  }), message);
  const refused = `browser-refused-${process.pid}`;
  const cases = [
    [{ type: "call", id: 9001, class: "Shell.Application", method: "ShellExecute", args: ["calc"] }, DISP_E_UNKNOWNNAME, "unknown class"],
    [{ type: "call", id: 9002, class: "QuorFileCtrl", method: "Shutdown", args: [] }, DISP_E_UNKNOWNNAME, "unknown method"],
    [{ type: "call", id: 9003, class: "QuorFileCtrl", method: "DownloadFile", args: [fixture("/file/" + refused)] }, DISP_E_BADPARAMCOUNT, "wrong argument count"],
    [{ type: "call", id: 9004, class: "QuorFileCtrl", method: "DownloadFile", args: [fixture("/file/" + refused), 7] }, DISP_E_TYPEMISMATCH, "wrong argument type"],
    [{ type: "call", id: 9005, class: "QuorFileCtrl", method: "DownloadFile", args: [`http://localhost:${fixturePort}/file/${refused}`, "C:\\browser\\refused.bin"] }, E_ACCESSDENIED, "unlisted server"],
    [{ type: "call", id: 9006, class: "QuorFileCtrl", method: "UploadInfo", args: [fixture("/echo?" + refused), "x".repeat(1100000), "C:\\browser\\refused.bin"] }, E_INVALIDARG, "oversize request"],
  ];
  for (const [message, expected, what] of cases) {
    const reply = await raw(message);
    check(reply.hr === expected, `refused: ${what} (hr ${reply.hr}, ${reply.error})`);
  }
  check((await fixtureRequests(refused)).length === 0 && !fs.existsSync(driveC("browser/refused.bin")), "refusals fetched and wrote nothing");

  const stranger = await browser.newPage();
  await stranger.goto(`http://localhost:${pagePort}/roundtrip.html`);
  check(!(await stranger.evaluate(() => TalvexBridge.available(3000))), "an unlisted page origin gets no bridge");

  // The other extension's probe runs on the page; the host manifest does not name that extension.
  const answer = await page.evaluate(() => new Promise((resolve) => {
    window.addEventListener("message", (e) => { if (e.data && e.data.otherExtension === "answer") resolve(e.data.answer); });
    window.postMessage({ otherExtension: "try" }, location.origin);
  }));
  const refusal = { chromium: /^Access to the specified native messaging host is forbidden\.$/,
                    firefox: /^No such native application com\.brastel\.talvex$/ }[browserName];
  check(refusal.test(answer), "another extension is refused by the browser: " + answer);
} catch (e) {
  fail(e);
} finally {
  clearTimeout(watchdog);
  await world.close();
  console.log("host stderr: " + world.hostErrors());
}
finish();
