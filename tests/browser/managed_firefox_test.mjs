// The bridge as an administrator deploys it to Firefox ESR: no temporary add-on; the enterprise
// policy (policies.json in the installation's distribution folder) force-installs the build's XPI
// from a loopback server. The XPI is unsigned: Firefox refuses it until the same policy sets the
// preference that waives Mozilla's signature, which only ESR and pre-release builds honour. The
// distribution folder is this test's own copy, bind-mounted in a mount namespace of its own.
// Usage: unshare -m --propagation private node managed_firefox_test.mjs <build dir> <source dir>
// [x86|x64]; TALVEX_HTTP_PORT names the fixture web server.
import fs from "node:fs";
import path from "node:path";
import { browserChecks, builtExtension, startBridgeWorld } from "./bridge_world.mjs";
import { overlayFolder, startFileServer } from "./managed_setup.mjs";

const [build, source, arch = "x86"] = process.argv.slice(2);
const fixturePort = process.env.TALVEX_HTTP_PORT;
const FIREFOX_DISTRIBUTION = "/usr/lib/firefox-esr/distribution";

const { check, runIn } = browserChecks("managed Firefox test");
const extension = builtExtension(build);
const work = path.join(build, "tests", "browser-managed-firefox");
const distribution = overlayFolder(FIREFOX_DISTRIBUTION, path.join(work, "distribution"));
const xpiServer = await startFileServer({
  "/talvex-bridge.xpi": ["application/x-xpinstall", fs.readFileSync(path.join(build, "bridge", "talvex-bridge.xpi"))],
});
const setPolicy = (waiveSignature) => fs.writeFileSync(path.join(distribution, "policies.json"), JSON.stringify({
  policies: {
    ExtensionSettings: {
      [extension.addonId]: { installation_mode: "force_installed", install_url: xpiServer.url("/talvex-bridge.xpi") },
    },
    ...(waiveSignature ? { Preferences: { "xpinstall.signatures.required": { Value: false, Status: "locked" } } } : {}),
  },
}, null, 2));
setPolicy(false);

const uploadMark = `managed-firefox-upload-${process.pid}`;
const world = await startBridgeWorld({ build, source, fixturePort, arch, browser: "firefox", managed: true,
                                       name: "browser-managed-firefox", workDir: work,
                                       uploadUrl: `http://127.0.0.1:${fixturePort}/echo?${uploadMark}` });
await runIn(world, async () => {
  // Unsigned and no waiver: fetched, not installed.
  for (const until = Date.now() + 60000; !xpiServer.served.length && Date.now() < until;) await new Promise((r) => setTimeout(r, 100));
  const refusedPage = await world.browser.newPage();
  await refusedPage.goto(`${world.pageOrigin}/roundtrip.html`);
  const refused = await refusedPage.evaluate(() => TalvexBridge.status(5000));
  check(xpiServer.served.includes("/talvex-bridge.xpi") && refused.reason === "extension missing" && world.hostStartCount() === 0,
        `the unsigned add-on is fetched by policy and refused: ${JSON.stringify(refused)}, ${world.hostStartCount()} host starts`);

  setPolicy(true);
  await world.relaunch();
  const page = await world.openListedPage(`${world.pageOrigin}/roundtrip.html`);
  page.on("console", (m) => console.log("page: " + m.text()));
  check(await page.evaluate(() => TalvexBridge.available(5000)), "with the signature waived, the policy's add-on reaches the bridge");
  const trip = await world.documentRoundTrip(page, "managed-firefox");
  check(trip.event === "ExcuteFinish", `the document round trip through the policy-installed add-on (${trip.ms} ms)`);
  check((await world.fixtureRequests(uploadMark)).length === 1, "the stand-in word processor sent the document back");
}, () => xpiServer.close());
