// The bridge as an administrator deploys it to Chromium: no --load-extension; the machine policy
// force-installs the build's CRX from its update manifest on a loopback server and allows the
// host by name while blocking every other. The policy folder is this test's own, bind-mounted
// over /etc/chromium in a mount namespace of its own (run it under `unshare -m`), so no other
// program on the machine sees it. Usage: unshare -m --propagation private node managed_chromium_test.mjs
// <build dir> <source dir> [x86|x64]; TALVEX_HTTP_PORT names the fixture web server.
import fs from "node:fs";
import path from "node:path";
import { HOST, browserChecks, builtExtension, startBridgeWorld } from "./bridge_world.mjs";
import { overlayFolder, startFileServer } from "./managed_setup.mjs";

const [build, source, arch = "x86"] = process.argv.slice(2);
const fixturePort = process.env.TALVEX_HTTP_PORT;
const CHROMIUM_ETC = "/etc/chromium";
// What Chromium says when a policy blocks the host (another extension is told it is "forbidden").
const BLOCKED = "Access to the native messaging host was disabled by the system administrator.";

const { check, runIn } = browserChecks("managed browser test");

const extension = builtExtension(build);
const work = path.join(build, "tests", "browser-managed");
const etc = overlayFolder(CHROMIUM_ETC, path.join(work, "etc-chromium"));
fs.mkdirSync(path.join(etc, "policies", "managed"), { recursive: true });
const setPolicy = (policy) =>
  fs.writeFileSync(path.join(etc, "policies", "managed", "talvex.json"), JSON.stringify(policy, null, 2));

// The administrator's server: the build's CRX and its update manifest, pointed at this server.
const bridgeFile = (name) => fs.readFileSync(path.join(build, "bridge", name));
const updates = await startFileServer({
  "/talvex-bridge-update.xml": ["text/xml", (port) => bridgeFile("talvex-bridge-update.xml").toString("utf8")
    .replace(/codebase="[^"]*"/, `codebase="http://127.0.0.1:${port}/talvex-bridge.crx"`)],
  "/talvex-bridge.crx": ["application/x-chrome-extension", bridgeFile("talvex-bridge.crx")],
});
const updateUrl = updates.url("/talvex-bridge-update.xml");
const served = updates.served;
const installPolicy = {
  ExtensionInstallForcelist: [`${extension.id};${updateUrl}`],
  // Without it puppeteer does not see a policy-installed extension's worker.
  DeveloperToolsAvailability: 1,
};
const allowListed = { ...installPolicy, NativeMessagingBlocklist: ["*"], NativeMessagingAllowlist: [HOST] };
setPolicy(allowListed);

const uploadMark = `managed-upload-${process.pid}`;
const world = await startBridgeWorld({ build, source, fixturePort, arch, name: "browser-managed", workDir: work, managed: true,
                                       uploadUrl: `http://127.0.0.1:${fixturePort}/echo?${uploadMark}` });
await runIn(world, async () => {
  const installed0 = Date.now();
  const self = await world.inWorker(() => chrome.management.getSelf());
  const version = JSON.parse(fs.readFileSync(path.join(extension.folder, "manifest.json"), "utf8")).version;
  check(self.installType === "admin" && self.version === version && served.includes("/talvex-bridge-update.xml") &&
        served.includes("/talvex-bridge.crx"), `installed by policy from the update manifest (${Date.now() - installed0} ms): ` +
        JSON.stringify({ installType: self.installType, version: self.version, served }));

  const policyPage = await world.browser.newPage();
  await policyPage.goto("chrome://policy");
  // The page fills its table after it loads; its rows live in shadow roots.
  const shown = await policyPage.evaluate(() => new Promise((resolve) => {
    const text = () => {
      const texts = [];
      const walk = (root) => {
        texts.push(root.textContent);
        for (const e of root.querySelectorAll("*")) if (e.shadowRoot) walk(e.shadowRoot);
      };
      walk(document.body);
      return texts.join(" ").replace(/\s+/g, " ");
    };
    const look = (n) => (n && !/NativeMessagingAllowlist/.test(text()) ? setTimeout(() => look(n - 1), 100) : resolve(text()));
    look(100);
  }));
  for (const [name, value] of Object.entries(allowListed))
    check(shown.includes(`${name} ${JSON.stringify(value)} Platform Machine Mandatory OK`),
          `chrome://policy shows ${name} = ${JSON.stringify(value)}, machine, mandatory, OK`);
  await policyPage.close();

  // The browser's own list of its extensions, as JSON.
  const internals = await world.browser.newPage();
  await internals.goto("chrome://extensions-internals");
  const listed = JSON.parse(await internals.evaluate(() => document.body.innerText)).find((e) => e.id === extension.id) || {};
  check(listed.location === "EXTERNAL_POLICY_DOWNLOAD" && listed.registry_status === "ENABLED" && listed.version === version,
        "the extension list has it as downloaded by policy and enabled: " +
        JSON.stringify({ location: listed.location, registry_status: listed.registry_status, version: listed.version }));
  await internals.close();
  const patterns = await world.relayPatterns();
  check(JSON.stringify(patterns) === JSON.stringify(["http://127.0.0.1/*"]), "the allow-listed host named the policy's origins: " + JSON.stringify(patterns));
  const page = await world.openListedPage(`${world.pageOrigin}/roundtrip.html`);
  page.on("console", (m) => console.log("page: " + m.text()));
  check(await page.evaluate(() => TalvexBridge.available(5000)), "the listed page reaches the bridge");
  const trip = await world.documentRoundTrip(page, "managed");
  check(trip.event === "ExcuteFinish", `the document round trip through the policy-installed extension (${trip.ms} ms)`);
  check((await world.fixtureRequests(uploadMark)).length === 1, "the stand-in word processor sent the document back");

  // The blocklist alone: the browser refuses the host with its own message and never starts it.
  setPolicy({ ...installPolicy, NativeMessagingBlocklist: ["*"] });
  const startsBefore = world.hostStartCount();
  await world.relaunch();
  const answer = await world.inWorker((host) => chrome.runtime.sendNativeMessage(host, { type: "sites" })
    .then((m) => "answered: " + JSON.stringify(m), (e) => e.message), HOST);
  check(answer === BLOCKED, "with the blocklist alone the browser refuses the host: " + answer);
  const refusedPage = await world.browser.newPage();
  await refusedPage.goto(`${world.pageOrigin}/roundtrip.html`);
  check(!(await refusedPage.evaluate(() => TalvexBridge.available(3000))), "and the listed page gets no bridge");
  check(world.hostStartCount() === startsBefore, "the host was not started");
}, () => updates.close());
