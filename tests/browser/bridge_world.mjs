// What the browser tests and the demonstration share: a page server on an origin of its own, a Wine
// prefix of its own with the library registered, the site policy and the stand-in word processor,
// and a headless browser, Debian's Chromium or Firefox ESR, with the build's Talvex extension and
// the native host registered for its profile only.
import { execFileSync, spawn } from "node:child_process";
import { createHash } from "node:crypto";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import puppeteer from "puppeteer-core";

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

// A browser test's checks, each printed; the failures found one by one, and the ending ctest reads.
export function browserChecks(name) {
  let failures = 0;
  const check = (ok, what) => {
    console.log((ok ? "ok   " : "FAIL ") + what);
    if (!ok) failures++;
  };
  const fail = (e) => check(false, String(e && e.stack || e));
  const finish = () => {
    console.log(failures ? `${name}: ${failures} failure(s)` : "TALVEX-BROWSER-PASSED");
    process.exit(failures ? 1 : 0);
  };
  // The checks of `body` against a world within a time bound, then the world and `closers` closed.
  const runIn = async (world, body, ...closers) => {
    const watchdog = setTimeout(() => { console.log(`FAIL the ${name} ran out of time`); process.exit(1); }, 240000);
    try {
      await body();
    } catch (e) {
      fail(e);
    } finally {
      clearTimeout(watchdog);
      await world.close();
      closers.forEach((close) => close());
      console.log("host stderr: " + world.hostErrors());
    }
    finish();
  };
  return { check, fail, finish, runIn };
}

// The build's extension, as the tests load it unpacked, and the IDs the browsers know it by.
export function builtExtension(build) {
  const folder = path.resolve(build, "bridge", "extension");
  const manifest = JSON.parse(fs.readFileSync(path.join(folder, "manifest.json"), "utf8"));
  return { folder, id: extensionIdOf(path.join(folder, "manifest.json")), addonId: manifest.browser_specific_settings.gecko.id };
}

// Options: build, source, fixturePort, arch ("x86" or "x64"), name (the prefix and work folder),
// uploadUrl (where the stand-in sends the document back), workDir, browser ("chromium" or
// "firefox"), managed (no extension loaded by the test: it comes by the machine policy the caller
// has put in place).
export async function startBridgeWorld({ build, source, fixturePort, arch = "x86", name = "browser", uploadUrl, workDir,
                                         browser: browserName = "chromium", managed = false }) {
  const { winearch, loader } = ARCHS[arch];
  const extension = builtExtension(build);
  const work = workDir || path.join(build, "tests", name);
  const prefix = path.join(build, "wine", name);
  const wineEnv = { ...process.env, WINEPREFIX: prefix, WINEARCH: winearch, WINEDEBUG: "-all",
                    WINEDLLOVERRIDES: "mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d" };
  const winPath = (p) => "Z:" + p.replace(/\//g, "\\");
  const wine = (...args) => execFileSync(loader, args, { env: wineEnv, stdio: ["ignore", "pipe", "pipe"], timeout: 120000 });
  const driveC = (p) => path.join(prefix, "drive_c", p);
  const fixture = (p) => `http://127.0.0.1:${fixturePort}${p}`;
  const hostStderr = path.join(work, "host-stderr.txt");
  const hostStarts = path.join(work, "host-starts.txt");  // one line of arguments per start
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

  // The browser, with the native host registered for this profile only.
  const profile = path.join(work, "profile");
  const launcher = path.join(work, "talvex-bridge-host.sh");
  const other = path.resolve(source, "tests", "browser", "other_extension");
  // The host manifest for a profile, naming the launcher that starts the host: in Chromium's
  // profile, or in the home folder Firefox is given, inside its profile.
  const registerHost = (profileDir, start = launcher) => {
    const manifest = { name: HOST, description: "Talvex bridge", path: start, type: "stdio" };
    if (browserName === "firefox") {
      fs.mkdirSync(path.join(profileDir, "home", ".mozilla", "native-messaging-hosts"), { recursive: true });
      fs.writeFileSync(path.join(profileDir, "home", ".mozilla", "native-messaging-hosts", HOST + ".json"),
                       JSON.stringify({ ...manifest, allowed_extensions: [extension.addonId] }));
    } else {
      fs.mkdirSync(path.join(profileDir, "NativeMessagingHosts"), { recursive: true });
      fs.writeFileSync(path.join(profileDir, "NativeMessagingHosts", HOST + ".json"),
                       JSON.stringify({ ...manifest, allowed_origins: [`chrome-extension://${extension.id}/`] }));
    }
  };
  const browsers = [];
  const programs = [];  // Windows programs a test runs in the prefix
  const launchOne = async (profileDir) => {
    if (browserName === "firefox") {
      const home = path.join(profileDir, "home");
      fs.mkdirSync(home, { recursive: true });
      const firefox = await puppeteer.launch({
        browser: "firefox", executablePath: "/usr/bin/firefox-esr", headless: true, userDataDir: profileDir,
        env: { ...process.env, HOME: home }, protocolTimeout: 120000,
      });
      // A managed Firefox installs its add-on itself, from the enterprise policy.
      if (!managed) {
        await firefox.installExtension(extension.folder);
        await firefox.installExtension(other);
      }
      return firefox;
    }
    // A managed browser fetches its extension itself, which the default flags forbid.
    const loaded = managed ? [] : [`--disable-extensions-except=${extension.folder},${other}`,
                                   `--load-extension=${extension.folder},${other}`];
    return puppeteer.launch({
      executablePath: "/usr/bin/chromium", headless: true, userDataDir: profileDir, pipe: true,
      args: ["--no-sandbox", "--no-first-run", ...loaded],
      ignoreDefaultArgs: ["--disable-extensions", ...(managed ? ["--disable-background-networking"] : [])],
      protocolTimeout: 120000,
    });
  };
  const launchBrowser = async (profileDir) => {
    const launched = await launchOne(profileDir);
    browsers.push(launched);
    return launched;
  };
  let browser;
  const close = async () => {
    for (const each of browsers) await each.close().catch(() => {});
    programs.splice(0).forEach((child) => child.stdin.end());
    held.splice(0).forEach((res) => res.destroy());
    pageServer.close();
    unlistedServer.close();
    try { execFileSync("wineserver", ["-k"], { env: wineEnv, stdio: "ignore" }); } catch (e) { /* already gone */ }
    // Each world makes its prefix afresh.
    fs.rmSync(prefix, { recursive: true, force: true, maxRetries: 5 });
  };
  try {
    // The prefix, with the library registered, the policy and the stand-in word processor.
    fs.rmSync(prefix, { recursive: true, force: true });
    fs.mkdirSync(path.dirname(prefix), { recursive: true });  // Wine makes the prefix, not its parents
    fs.mkdirSync(work, { recursive: true });
    fs.rmSync(hostStderr, { force: true });
    fs.rmSync(hostStarts, { force: true });
    // A copy of the build's settled prefix, where the test runner made one (its system files are
    // shared, not copied: a booted prefix takes 0.6 GB, 1.3 GB for x64); else a prefix booted anew.
    const template = path.join(build, "wine", "template");
    if (fs.existsSync(path.join(template, ".talvex-template"))) {
      execFileSync("bash", ["-c", 'source "$1/scripts/wine-env.sh" && talvex_copy_prefix "$2" "$3"', "copy", source, template, prefix],
                   { stdio: "ignore", timeout: 180000 });
    } else {
      execFileSync("wineboot", ["-i"], { env: wineEnv, stdio: "ignore", timeout: 180000 });
    }
    execFileSync("wineserver", ["-w"], { env: wineEnv, stdio: "ignore" });
    wine("regsvr32", "/s", winPath(path.join(build, "url", "Talvex.dll")));
    wine("reg", "add", "HKLM\\Software\\Policies\\Brastel\\Corvina", "/v", "AllowedSites", "/t", "REG_MULTI_SZ",
         "/d", allowedSites.join("\\0"), "/f");
    wine("reg", "add", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\winword.exe", "/ve", "/d",
         winPath(path.join(build, "tests", "standin", "winword.exe")), "/f");
    fs.mkdirSync(driveC("standin"), { recursive: true });
    fs.mkdirSync(driveC("browser"), { recursive: true });
    fs.writeFileSync(driveC("standin/script.txt"), `upload=${uploadUrl}\r\nsignal=finish\r\n`);

    fs.rmSync(profile, { recursive: true, force: true });
    fs.writeFileSync(launcher, `#!/bin/sh
export WINEPREFIX='${prefix}' WINEARCH=${winearch} WINEDEBUG=-all DISPLAY='${process.env.DISPLAY || ""}'
echo "\$@" >>'${hostStarts}'
exec '${loader}' '${hostExe}' "\$@" 2>>'${hostStderr}'
`, { mode: 0o755 });
    registerHost(profile);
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
  // The extension's worker may be evaluated before its script has run, or replaced while the
  // extension installs, so this asks again within a generous bound.
  const inWorkerOf = async (of, fn, ...args) => {
    const until = Date.now() + 90000;
    for (;;) {
      try {
        return await (await workerOf(extension.id, of)).evaluate(fn, ...args);
      } catch (e) {
        if (Date.now() > until) throw e;
      }
    }
  };
  const inWorker = (fn, ...args) => inWorkerOf(browser, fn, ...args);
  // The content script is registered once the host has named the policy's origins.
  const relayPatterns = (of = browser) => inWorkerOf(of, () => new Promise((resolve) => {
    const look = () => (self.talvexRelayReady ? resolve(self.talvexRelayReady) : setTimeout(look, 50));
    look();
  }));
  // A page of the listed origin, loaded again until the relay is on it: the relay is registered
  // once the host has named the policy's origins, which in Firefox no test can watch.
  const openListedPage = async (url) => {
    const page = await browser.newPage();
    const until = Date.now() + 90000;
    for (;;) {
      await page.goto(url);
      if (await page.evaluate(() => TalvexBridge.available(2000))) return page;
      if (Date.now() > until) return page;
    }
  };
  // The document round trip from a page of the listed origin: the event the page heard and the time.
  const documentRoundTrip = async (page, stem) => {
    await store(`${stem}.doc`, "a document from the server");
    await store(`${stem}.xml`, "<properties/>");
    const started = Date.now();
    const event = await page.evaluate((d, p) => runRoundTrip(d, p, 90000), fixture(`/file/${stem}.doc?id=1`),
                                      fixture(`/file/${stem}.xml?id=1`));
    return { event, ms: Date.now() - started };
  };
  const fixtureRequests = async (contains) =>
    (await fetch(fixture(`/_requests?contains=${encodeURIComponent(contains)}`))).json();
  const store = (file, bytes) => fetch(fixture(`/_store/${file}`), { method: "POST", body: bytes });
  const hostStartCount = () => { try { return fs.readFileSync(hostStarts, "utf8").split("\n").length - 1; } catch (e) { return 0; } };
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
  // A Windows program in this world's prefix, beside the hosts the browser started, that answers
  // each line written to it with a line: ask() writes one and resolves to the answer.
  const windowsProgram = (exe) => {
    const child = spawn(loader, [exe], { env: { ...wineEnv, DISPLAY: process.env.DISPLAY || "" }, stdio: ["pipe", "pipe", "inherit"] });
    programs.push(child);
    child.stdin.on("error", () => {});  // written to after it ended: told by ask() as "(ended)"
    const lines = [], readers = [];
    let rest = "", ended = false;
    child.stdout.setEncoding("utf8");
    child.stdout.on("data", (text) => {
      const parts = (rest + text).split(/\r?\n/);
      rest = parts.pop();
      for (const line of parts) (readers.length ? readers.shift()(line) : lines.push(line));
    });
    child.on("exit", () => { ended = true; readers.splice(0).forEach((resolve) => resolve("(ended)")); });
    const ask = (line) => {
      child.stdin.write(line + "\n");
      if (lines.length || ended) return Promise.resolve(lines.length ? lines.shift() : "(ended)");
      return new Promise((resolve) => readers.push(resolve));
    };
    return { ask };
  };
  const world = { browser, browserName, extension, arch, prefix, work, pagePort, pageOrigin, unlistedOrigin, allowedSites,
                  hostExe, driveC, fixture, fixtureRequests, store, documentRoundTrip, workerOf, inWorker, relayPatterns, openListedPage,
                  hostErrors, hostStartCount, hostPids, heldRequests, windowsProgram, launcher, registerHost, launchBrowser, close };
  // The same profile again, with what the browser reads at start (its policy) read anew.
  world.relaunch = async () => {
    await browser.close();
    browser = world.browser = await launchBrowser(profile);
  };
  return world;
}
