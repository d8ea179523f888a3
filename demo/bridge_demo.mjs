// The document round trip driven from a page in headless Chromium through the bridge, printed step
// by step: the page calls the shim, the extension relays to TalvexBridge.exe under Wine, the host
// embeds the document control, the stand-in word processor sends the document back and signals.
// Usage: node bridge_demo.mjs <build dir> <source dir>; TALVEX_HTTP_PORT names the fixture server
// that serves demo/sample.
import fs from "node:fs";
import path from "node:path";
import { startBridgeWorld } from "../tests/browser/bridge_world.mjs";

const [build, source] = process.argv.slice(2);
const fixturePort = process.env.TALVEX_HTTP_PORT;
const step = (text) => console.log(text);
const returned = `/echo?returned=bridge-demo-${process.pid}`;

const world = await startBridgeWorld({
  build, source, fixturePort, name: "bridge-demo", workDir: path.join(build, "demo", "bridge"),
  uploadUrl: `http://127.0.0.1:${fixturePort}${returned}`,
});
const watchdog = setTimeout(() => { step("the browser demonstration ran out of time"); process.exit(1); }, 240000);
let passed = false;
try {
  step(`setup: prefix ${world.prefix}, Talvex.dll registered, "winword.exe" is the stand-in word processor`);
  step(`setup: policy AllowedSites = ${world.allowedSites.join("; ")}`);
  const patterns = await world.relayPatterns();
  step(`browser: extension ${world.extension.id} loaded; its relay is injected on ${patterns.join(", ")}`);

  const page = await world.browser.newPage();
  page.on("console", (m) => step("page: " + m.text()));
  await page.goto(`${world.pageOrigin}/roundtrip.html`);
  const present = await page.evaluate(() => TalvexBridge.available(5000));
  step(`page: ${world.pageOrigin}/roundtrip.html asks TalvexBridge.available(): ${present}`);
  if (!present) throw new Error("the page did not reach the bridge");

  const documentUrl = world.fixture("/file/demo-document.doc?id=7");
  const propertyUrl = world.fixture("/file/demo-property.xml?id=7");
  step(`page: QuorWordCtrl.OpenDocument("${documentUrl}", "${propertyUrl}") through ${world.hostExe}`);
  // The fixture server also saw the first part's requests: only the new ones are shown.
  const sample = async () => [...await world.fixtureRequests("/file/demo-"), ...await world.fixtureRequests(returned)];
  const before = new Set((await sample()).map((r) => r.path));
  const t0 = Date.now();
  const event = await page.evaluate((d, p) => runRoundTrip(d, p, 90000), documentUrl, propertyUrl);
  for (const r of (await sample()).filter((r) => !before.has(r.path)))
    step(`server: ${r.method} ${r.path}` + (r.method === "POST" ? ` <- ${r.length} bytes sent back` : ""));
  step(`page: ${event} arrived ${Date.now() - t0} ms after the call`);
  const shot = path.join(world.work, "roundtrip.png");
  await page.screenshot({ path: shot });
  step(`screenshot of the page: ${shot}`);
  passed = event === "ExcuteFinish" && (await world.fixtureRequests(returned)).length === 1;
} catch (e) {
  step("failed: " + (e && e.message || e));
} finally {
  clearTimeout(watchdog);
  await world.close();
  const errors = world.hostErrors();
  if (errors) step("host stderr: " + errors);
}
step(passed ? "round trip through the browser bridge: done" : "round trip through the browser bridge: FAILED");
process.exit(passed ? 0 : 1);
