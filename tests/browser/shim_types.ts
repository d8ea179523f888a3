/// <reference path="../../bridge/page/talvex-bridge.d.ts" />
// A page written in TypeScript against the shim's types: what it may do compiles, each misuse
// marked below must not. Compiled only, never run.
import type { TalvexError } from "../../bridge/page/talvex-bridge";

export async function page(): Promise<number[]> {
  if (!(await TalvexBridge.available())) return [];
  const status = await TalvexBridge.status(1000);
  const reason: "" | "extension missing" | "host missing" | "page not allowed" = status.reason;
  console.log(reason);
  const file = TalvexBridge.create("QuorFileCtrl");
  const word = window.TalvexBridge.create("Talvex.QuorWordCtrl");
  const setup = TalvexBridge.create("QuorSetupCtrl");
  word.on("ExcuteFinish", () => {}).attachEvent("onExcuteCancel", () => {});
  word.off("ExcuteFinish", () => {}).detachEvent("onExcuteCancel", () => {});
  TalvexBridge.on("sessionend", (end) => console.log(end.hr, end.error));
  try {
    await word.OpenDocument("http://server/doc?id=1", "http://server/prop?id=1");
  } catch (e) {
    const error = e as TalvexError;
    console.log(error.hr, error.reason, error.message);
  }
  // @ts-expect-error  text where the type library takes a number
  file.PrepareSealSign("seal.bmp", "red", 100, 100);
  // @ts-expect-error  a number where the type library takes text
  file.DownloadFile(7, "C:\\down.bin");
  // @ts-expect-error  too few arguments
  file.UploadFile("http://server/up", "C:\\up.bin");
  // @ts-expect-error  not a method of the file control
  file.OpenDocument("http://server/doc?id=1", "http://server/prop?id=1");
  // @ts-expect-error  a handler of the session's end is told why
  TalvexBridge.on("sessionend", (end: string) => console.log(end));
  return Promise.all([
    file.DownloadFile("http://server/file", "C:\\down.bin"),
    file.UploadFile("http://server/up", "C:\\up.bin", "C:\\reply.bin"),
    file.UploadInfo("http://server/up", "text", "C:\\reply.bin"),
    file.PostMsg(), file.PostCancelMsg(),
    file.PrepareSealSign("C:\\seal.bmp", 255, 100, 100),
    file.StringToImage("Qk0=", 255, 100, 100),
    file.SaveFileDialog("http://server/file", "name.doc"),
    word.OpenURLFile("http://server/file", ".pdf"),
    word.OpenExcel("http://server/doc?id=1", "http://server/prop?id=1"),
    setup.SetupQuorClient(""),
  ]);
}
