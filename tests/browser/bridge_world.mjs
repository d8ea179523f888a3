// What the browser test and the demonstration share: a page server on an origin of its own, a Wine
// prefix of its own with the library registered, the site policy and the stand-in word processor,
// and Debian's Chromium, headless, with the Talvex extension and the native host registered for
// its profile only.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import puppeteer from "puppeteer-core";

export const EXTENSION_ID = "bjbmingofdmbmmndkgffmknckhncmmod";
export const OTHER_ID = "jbchniokmicokfnbkbjnaecocppdjkdo";
export const HOST = "com.brastel.talvex";

// The architecture decides the prefix kind and the loader: a 64-bit program in a win64 prefix is
// started by the 64-bit loader.
const ARCHS = {
  x86: { winearch: "win32", loader: "wine" },
  x64: { winearch: "win64", loader: "/usr/lib/wine/wine64" },
};

// The extension ID the browser gives an extension with this manifest key: the first 128 bits of
// the SHA-256 of the key's bytes, each hex digit written as a letter from 'a' to 'p'.
export function extensionIdOf(manifestPath) {
  const key = JSON.parse(fs.readFileSync(manifestPath, "utf8")).key;
  const hex = createHash("sha256").update(Buffer.from(key, "base64")).digest("hex").slice(0, 32);
  return [...hex].map((d) => String.fromCharCode(97 + parseInt(d, 16))).join("");
}

// Options: build, source, fixturePort, arch ("x86" or "x64"), name (the prefix and work folder),
// uploadUrl (where the stand-in sends the document back), workDir.
export async function startBridgeWorld({ build, source, fixturePort, arch = "x86", name = "browser", uploadUrl, workDir }) {
  const { winearch, loader } = ARCHS[arch];
  const work = workDir || path.join(build, "tests", name);
  const prefix = path.join(build, "wine", name);
  const wineEnv = { ...process.env, WINEPREFIX: prefix, WINEARCH: winearch, WINEDEBUG: "-all",
                    WINEDLLOVERRIDES: "mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d" };
  const winPath = (p) => "Z:" + p.replace(/\//g, "\\");
  const wine = (...args) => execFileSync(loader, args, { env: wineEnv, stdio: ["ignore", "pipe", "pipe"], timeout: 120000 });
  const driveC = (p) => path.join(prefix, "drive_c", p);
  const fixture = (p) => `http://127.0.0.1:${fixturePort}${p}`;
  const hostStderr = path.join(work, "host-stderr.txt");
  const hostExe = path.join(build, "bridge", "TalvexBridge.exe");

  // The page server: the test page and the shim, from another origin than the fixture server.
  const pages = {
    "/roundtrip.html": [path.join(source, "tests/browser/roundtrip.html"), "text/html"],
    "/talvex-bridge.js": [path.join(source, "bridge/page/talvex-bridge.js"), "application/javascript"],
  };
  // "/hold" is a download that is never answered, to keep a call running as long as a test needs.
  const held = [];
  const servePage = (req, res) => {
    // No icon: answered empty rather than as a missing page in the browser's console.
    if (req.url === "/favicon.ico") { res.writeHead(204); res.end(); return; }
    if (req.url.startsWith("/hold")) { held.push(res); return; }
    const page = pages[req.url.split("?")[0]];
    if (!page) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { "Content-Type": page[1] });
    res.end(fs.readFileSync(page[0]));
  };
  // The same pages on a second port of the same host, which the policy does not list.
  const pageServer = http.createServer(servePage);
  const unlistedServer = http.createServer(servePage);
  await new Promise((r) => pageServer.listen(0, "127.0.0.1", r));
  await new Promise((r) => unlistedServer.listen(0, "127.0.0.1", r));
  const pagePort = pageServer.address().port;
  const pageOrigin = `http://127.0.0.1:${pagePort}`;
  const unlistedOrigin = `http://127.0.0.1:${unlistedServer.address().port}`;
  const allowedSites = [pageOrigin, `http://127.0.0.1:${fixturePort}`];

  const extension = path.join(source, "bridge", "extension");
  const other = path.join(source, "tests", "browser", "other_extension");
  const browsers = [];
  const launchBrowser = async (profile) => {
    const launched = await puppeteer.launch({
      executablePath: "/usr/bin/chromium", headless: true, userDataDir: profile, pipe: true,
      args: ["--no-sandbox", "--no-first-run", `--disable-extensions-except=${extension},${other}`,
             `--load-extension=${extension},${other}`],
      ignoreDefaultArgs: ["--disable-extensions"], protocolTimeout: 120000,
    });
    browsers.push(launched);
    return launched;
  };
  let browser;
  const close = async () => {
    for (const each of browsers) await each.close().catch(() => {});
    held.splice(0).forEach((res) => res.destroy());
    pageServer.close();
    unlistedServer.close();
    try { execFileSync("wineserver", ["-k"], { env: wineEnv, stdio: "ignore" }); } catch (e) { /* already gone */ }
  };
  try {
    // The prefix, with the library registered, the policy and the stand-in word processor.
    fs.rmSync(prefix, { recursive: true, force: true });
    fs.mkdirSync(path.dirname(prefix), { recursive: true });  // Wine makes the prefix, not its parents
    fs.mkdirSync(work, { recursive: true });
    fs.rmSync(hostStderr, { force: true });
    execFileSync("wineboot", ["-i"], { env: wineEnv, stdio: "ignore", timeout: 180000 });
    execFileSync("wineserver", ["-w"], { env: wineEnv, stdio: "ignore" });
    wine("regsvr32", "/s", winPath(path.join(build, "url", "Talvex.dll")));
    wine("reg", "add", "HKLM\\Software\\Policies\\Brastel\\Corvina", "/v", "AllowedSites", "/t", "REG_MULTI_SZ",
         "/d", allowedSites.join("\\0"), "/f");
    wine("reg", "add", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\winword.exe", "/ve", "/d",
         winPath(path.join(build, "tests", "standin", "winword.exe")), "/f");
    fs.mkdirSync(driveC("standin"), { recursive: true });
    fs.mkdirSync(driveC("browser"), { recursive: true });
    fs.writeFileSync(driveC("standin/script.txt"), `upload=${uploadUrl}\r\nsignal=finish\r\n`);

    // The browser, with the native host registered for this profile only.
    const profile = path.join(work, "profile");
    fs.rmSync(profile, { recursive: true, force: true });
    fs.mkdirSync(path.join(profile, "NativeMessagingHosts"), { recursive: true });
    const launcher = path.join(work, "talvex-bridge-host.sh");
    fs.writeFileSync(launcher, `#!/bin/sh
export WINEPREFIX='${prefix}' WINEARCH=${winearch} WINEDEBUG=-all DISPLAY='${process.env.DISPLAY || ""}'
exec '${loader}' '${hostExe}' "\$@" 2>>'${hostStderr}'
`, { mode: 0o755 });
    const hostManifest = path.join(profile, "NativeMessagingHosts", HOST + ".json");
    fs.writeFileSync(hostManifest, JSON.stringify({
      name: HOST, description: "Talvex bridge", path: launcher, type: "stdio",
      allowed_origins: [`chrome-extension://${EXTENSION_ID}/`],
    }));
    browser = await launchBrowser(profile);
  } catch (e) {
    await close();
    throw e;
  }

  const workerOf = async (id, of = browser) => {
    const target = await of.waitForTarget(
      (t) => t.type() === "service_worker" && t.url().startsWith(`chrome-extension://${id}/`), { timeout: 60000 });
    return target.worker();
  };
  // The content script is registered once the host has named the policy's origins. The worker may
  // be evaluated before its script has run, or replaced while the extension installs, so this asks
  // again within a generous bound.
  const relayPatterns = async (of = browser) => {
    const until = Date.now() + 90000;
    for (;;) {
      try {
        const worker = await workerOf(EXTENSION_ID, of);
        return await worker.evaluate(() => new Promise((resolve) => {
          const look = () => (self.talvexRelayReady ? resolve(self.talvexRelayReady) : setTimeout(look, 50));
          look();
        }));
      } catch (e) {
        if (Date.now() > until) throw e;
      }
    }
  };
  const fixtureRequests = async (contains) =>
    (await fetch(fixture(`/_requests?contains=${encodeURIComponent(contains)}`))).json();
  const store = (file, bytes) => fetch(fixture(`/_store/${file}`), { method: "POST", body: bytes });
  const hostErrors = () => { try { return fs.readFileSync(hostStderr, "utf8").trim(); } catch (e) { return ""; } };
  // The host processes running in this world's prefix.
  const hostPids = () => fs.readdirSync("/proc").filter((p) => /^\d+$/.test(p)).filter((p) => {
    try {
      return fs.readFileSync(`/proc/${p}/cmdline`, "latin1").includes("TalvexBridge.exe") &&
             fs.readFileSync(`/proc/${p}/environ`, "latin1").split("\0").includes(`WINEPREFIX=${prefix}`);
    } catch (e) {
      return false;  // gone, or not ours
    }
  }).map(Number);
  const heldRequests = () => held.length;
  return { browser, arch, prefix, work, pagePort, pageOrigin, unlistedOrigin, allowedSites, hostExe,
           driveC, fixture, fixtureRequests, store, workerOf, relayPatterns, hostErrors, hostPids, heldRequests,
           launchBrowser, close };
}
