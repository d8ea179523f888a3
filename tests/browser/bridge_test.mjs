// The bridge in a real browser: Debian's Chromium, headless, with the Talvex extension and the
// native host run through Wine in a prefix of this test's own (the site policy it sets is machine
// wide). Usage: node bridge_test.mjs <build dir> <source dir>; TALVEX_HTTP_PORT names the fixture
// web server.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import puppeteer from "puppeteer-core";

const [build, source] = process.argv.slice(2);
const fixturePort = process.env.TALVEX_HTTP_PORT;
const EXTENSION_ID = "bjbmingofdmbmmndkgffmknckhncmmod";
const OTHER_ID = "jbchniokmicokfnbkbjnaecocppdjkdo";
const HOST = "com.brastel.talvex";
const E_ACCESSDENIED = -2147024891, DISP_E_UNKNOWNNAME = -2147352570, DISP_E_BADPARAMCOUNT = -2147352562,
      DISP_E_TYPEMISMATCH = -2147352571, E_INVALIDARG = -2147024809;

const work = path.join(build, "tests", "browser");
const prefix = path.join(build, "wine", "browser");
const wineEnv = { ...process.env, WINEPREFIX: prefix, WINEARCH: "win32", WINEDEBUG: "-all",
                  WINEDLLOVERRIDES: "mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d" };
const winPath = (p) => "Z:" + p.replace(/\//g, "\\");
const wine = (...args) => execFileSync("wine", args, { env: wineEnv, stdio: ["ignore", "pipe", "pipe"], timeout: 120000 });
const driveC = (p) => path.join(prefix, "drive_c", p);
let failures = 0;
function check(ok, what) {
  console.log((ok ? "ok   " : "FAIL ") + what);
  if (!ok) failures++;
}
const fixture = (p) => `http://127.0.0.1:${fixturePort}${p}`;
async function fixtureRequests(contains) {
  const r = await fetch(fixture(`/_requests?contains=${encodeURIComponent(contains)}`));
  return r.json();
}
async function store(name, bytes) {
  await fetch(fixture(`/_store/${name}`), { method: "POST", body: bytes });
}

// --- the page server: the test page and the shim, from another origin than the fixture server
const pages = {
  "/roundtrip.html": [path.join(source, "tests/browser/roundtrip.html"), "text/html"],
  "/talvex-bridge.js": [path.join(source, "bridge/page/talvex-bridge.js"), "application/javascript"],
};
const pageServer = http.createServer((req, res) => {
  const page = pages[req.url.split("?")[0]];
  if (!page) { res.writeHead(404); res.end(); return; }
  res.writeHead(200, { "Content-Type": page[1] });
  res.end(fs.readFileSync(page[0]));
});
await new Promise((r) => pageServer.listen(0, "127.0.0.1", r));
const pagePort = pageServer.address().port;
const pageOrigin = `http://127.0.0.1:${pagePort}`;

// --- a prefix of its own, with the library registered, the policy and the stand-in word processor
fs.rmSync(prefix, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });
fs.rmSync(path.join(work, "host-stderr.txt"), { force: true });
execFileSync("wineboot", ["-i"], { env: wineEnv, stdio: "ignore", timeout: 180000 });
execFileSync("wineserver", ["-w"], { env: wineEnv, stdio: "ignore" });
wine("regsvr32", "/s", winPath(path.join(build, "url", "Talvex.dll")));
wine("reg", "add", "HKLM\\Software\\Policies\\Brastel\\Corvina", "/v", "AllowedSites", "/t", "REG_MULTI_SZ",
     "/d", `${pageOrigin}\\0http://127.0.0.1:${fixturePort}`, "/f");
wine("reg", "add", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\winword.exe", "/ve", "/d",
     winPath(path.join(build, "tests", "standin", "winword.exe")), "/f");
fs.mkdirSync(driveC("standin"), { recursive: true });
fs.mkdirSync(driveC("browser"), { recursive: true });
const uploadMark = `browser-upload-${process.pid}`;
fs.writeFileSync(driveC("standin/script.txt"), `upload=${fixture("/echo?" + uploadMark)}\r\nsignal=finish\r\n`);

// --- the browser, with the native host registered for this profile only
const profile = path.join(work, "profile");
fs.rmSync(profile, { recursive: true, force: true });
fs.mkdirSync(path.join(profile, "NativeMessagingHosts"), { recursive: true });
const launcher = path.join(work, "talvex-bridge-host.sh");
fs.writeFileSync(launcher, `#!/bin/sh
export WINEPREFIX='${prefix}' WINEARCH=win32 WINEDEBUG=-all DISPLAY='${process.env.DISPLAY || ""}'
exec wine '${path.join(build, "bridge", "TalvexBridge.exe")}' "\$@" 2>>'${path.join(work, "host-stderr.txt")}'
`, { mode: 0o755 });
fs.writeFileSync(path.join(profile, "NativeMessagingHosts", HOST + ".json"), JSON.stringify({
  name: HOST, description: "Talvex bridge", path: launcher, type: "stdio",
  allowed_origins: [`chrome-extension://${EXTENSION_ID}/`],
}));
const extension = path.join(source, "bridge", "extension");
const other = path.join(source, "tests", "browser", "other_extension");
const browser = await puppeteer.launch({
  executablePath: "/usr/bin/chromium", headless: true, userDataDir: profile, pipe: true,
  args: ["--no-sandbox", "--no-first-run", `--disable-extensions-except=${extension},${other}`,
         `--load-extension=${extension},${other}`],
  ignoreDefaultArgs: ["--disable-extensions"], protocolTimeout: 120000,
});
const watchdog = setTimeout(() => { console.log("FAIL the browser test ran out of time"); process.exit(1); }, 240000);
try {
  const workerOf = async (id) => {
    const target = await browser.waitForTarget(
      (t) => t.type() === "service_worker" && t.url().startsWith(`chrome-extension://${id}/`), { timeout: 60000 });
    return target.worker();
  };
  const worker = await workerOf(EXTENSION_ID);
  const patterns = await worker.evaluate(() => self.talvexRelayReady);
  check(JSON.stringify(patterns) === JSON.stringify(["http://127.0.0.1/*"]), "relay registered for the policy's origins: " + JSON.stringify(patterns));

  const page = await browser.newPage();
  page.on("console", (m) => console.log("page: " + m.text()));
  await page.goto(`${pageOrigin}/roundtrip.html`);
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
    return times.sort((a, b) => a - b)[15];
  });
  console.log(`figure: page to host and back, median of 30 calls: ${calls.toFixed(2)} ms`);

  // The document round trip.
  await store("browser.doc", "a document from the server");
  await store("browser.xml", "<properties/>");
  const trip0 = Date.now();
  const event = await page.evaluate((d, p) => runRoundTrip(d, p, 90000), fixture("/file/browser.doc?id=1"), fixture("/file/browser.xml?id=1"));
  check(event === "ExcuteFinish", `the page heard ExcuteFinish after the round trip (${Date.now() - trip0} ms)`);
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

  const otherWorker = await workerOf(OTHER_ID);
  const answer = await otherWorker.evaluate(() => self.tryTalvexHost());
  check(/forbidden/i.test(answer), "another extension is refused by the browser: " + answer);
} catch (e) {
  console.log("FAIL " + (e && e.stack || e));
  failures++;
} finally {
  clearTimeout(watchdog);
  await browser.close().catch(() => {});
  pageServer.close();
  try { execFileSync("wineserver", ["-k"], { env: wineEnv, stdio: "ignore" }); } catch (e) { /* already gone */ }
  try { console.log("host stderr: " + fs.readFileSync(path.join(work, "host-stderr.txt"), "utf8").trim()); } catch (e) { /* none */ }
}
console.log(failures ? `bridge test: ${failures} failure(s)` : "TALVEX-BROWSER-PASSED");
process.exit(failures ? 1 : 0);
