// What the policy tests share: a browser's machine policy folder replaced by a copy of this test's
// own, seen only inside this process's mount namespace, and the administrator's web server for the
// build's packed extension.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";

// A copy of `folder` at `copy`, mounted over `folder`. Refuses unless this process runs in a mount
// namespace of its own (under `unshare -m --propagation private`), so no other program sees it.
export function overlayFolder(folder, copy) {
  if (fs.readlinkSync("/proc/self/ns/mnt") === fs.readlinkSync(`/proc/${process.ppid}/ns/mnt`))
    throw new Error("not in a mount namespace of its own: run under unshare -m --propagation private");
  // A copy that shows the folder's own files is still joined to it (a bind mount of an earlier run
  // that this sandbox's kernel let outlive its namespace): removing it would empty the folder.
  const inodes = (dir) => new Set(fs.readdirSync(dir).map((name) => fs.statSync(path.join(dir, name)).ino));
  if (fs.existsSync(copy)) {
    const own = inodes(folder);
    if ([...inodes(copy)].some((ino) => own.has(ino))) throw new Error(`${copy} shows ${folder} itself: not touched`);
  }
  fs.rmSync(copy, { recursive: true, force: true });
  fs.cpSync(folder, copy, { recursive: true });
  execFileSync("mount", ["--bind", copy, folder]);
  return copy;
}

// A loopback server answering each path of `routes` with [content type, body or (port) => body];
// `served` lists the paths asked for, in order.
export async function startFileServer(routes) {
  const served = [];
  let port;
  const server = http.createServer((req, res) => {
    const route = routes[req.url.split("?")[0]];
    served.push(req.url.split("?")[0]);
    if (!route) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { "Content-Type": route[0] });
    res.end(typeof route[1] === "function" ? route[1](port) : route[1]);
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  port = server.address().port;
  return { url: (p) => `http://127.0.0.1:${port}${p}`, served, close: () => server.close() };
}
