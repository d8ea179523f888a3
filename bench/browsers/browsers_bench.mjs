// The bridge's per-call time and document round trip in Chromium and in Firefox ESR, measured in
// alternating rounds in one run. Usage: node browsers_bench.mjs <build dir> <source dir> [rounds]
// [calls per round]; TALVEX_HTTP_PORT names the fixture web server.
import path from "node:path";
import { startBridgeWorld } from "../../tests/browser/bridge_world.mjs";

const [build, source, rounds = "7", calls = "50"] = process.argv.slice(2);
const fixturePort = process.env.TALVEX_HTTP_PORT;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const worlds = {};
for (const browser of ["chromium", "firefox"]) {
  const world = await startBridgeWorld({ build, source, fixturePort, browser, name: `bench-${browser}`,
                                         workDir: path.join(build, "bench-browsers", browser),
                                         uploadUrl: `http://127.0.0.1:${fixturePort}/echo?bench-${browser}` });
  worlds[browser] = { world, page: await world.openListedPage(`${world.pageOrigin}/roundtrip.html`), call: [], trip: [] };
}
try {
  for (let round = 0; round < Number(rounds); round++) {
    // Alternate which browser goes first, so that neither always runs on a warmer machine.
    const order = round % 2 ? ["firefox", "chromium"] : ["chromium", "firefox"];
    for (const browser of order) {
      const { world, page } = worlds[browser];
      // The mean over the whole round: Firefox rounds page timers to the millisecond.
      const perCall = await page.evaluate(async (n) => {
        const file = TalvexBridge.create("QuorFileCtrl");
        const t = performance.now();
        for (let i = 0; i < n; i++) await file.PostCancelMsg();
        return (performance.now() - t) / n;
      }, Number(calls));
      const trip = await world.documentRoundTrip(page, `bench-${browser}-${round}`);
      if (trip.event !== "ExcuteFinish") throw new Error(`${browser}: the round trip ended with ${trip.event}`);
      worlds[browser].call.push(perCall);
      worlds[browser].trip.push(trip.ms);
    }
  }
  for (const [browser, { call, trip }] of Object.entries(worlds)) {
    console.log(`${browser}: page to host and back ${median(call).toFixed(2)} ms per call (median of ${rounds} rounds of ${calls}; ` +
                `${call.map((v) => v.toFixed(2)).join(" ")}), document round trip ${median(trip)} ms (${trip.join(" ")})`);
  }
} finally {
  for (const { world } of Object.values(worlds)) await world.close();
}
