// Types of talvex-bridge.js, the page's way to Talvex in browsers without ActiveX. Every method
// resolves with the result code 0 and rejects with a TalvexError. Names are also taken in any
// other letter case at run time; these are the type library's spellings.

/** Why the bridge is not ready on this page; "" when it is. */
export type TalvexUnavailableReason = "extension missing" | "host missing" | "page not allowed";

export interface TalvexStatus {
  available: boolean;
  reason: TalvexUnavailableReason | "";
}

/** What every rejected call and every thrown refusal carries. */
export interface TalvexError extends Error {
  /** The failing result code, as a signed 32-bit number (E_ACCESSDENIED is -2147024891). */
  hr: number;
  /** Set when the call never reached the host. */
  reason?: TalvexUnavailableReason;
}

export interface TalvexSessionEnd {
  /** RPC_E_DISCONNECTED, -2147417848. */
  hr: number;
  /** What the browser said about the host's end. */
  error: string;
}

/** A result code: 0 (S_OK) when the promise resolves. */
type Hr = Promise<number>;

interface TalvexEvents<Name extends string, Self> {
  /** "ExcuteFinish", "onExcuteFinish" and "excutefinish" are the same event. */
  on(event: Name | `on${Name}` | (string & {}), handler: () => void): Self;
  attachEvent(event: Name | `on${Name}` | (string & {}), handler: () => void): Self;
  off(event: Name | `on${Name}` | (string & {}), handler: () => void): Self;
  detachEvent(event: Name | `on${Name}` | (string & {}), handler: () => void): Self;
}

export interface QuorFileCtrl extends TalvexEvents<never, QuorFileCtrl> {
  DownloadFile(serverFile: string, localFile: string): Hr;
  UploadFile(serverFile: string, localFile: string, responseFile: string): Hr;
  UploadInfo(serverFile: string, infoContent: string, responseFile: string): Hr;
  PostMsg(): Hr;
  PrepareSealSign(fileName: string, pictureColor: number, pictureWidth: number, pictureHeight: number): Hr;
  SaveFileDialog(serverFile: string, localFile: string): Hr;
  StringToImage(fileString: string, pictureColor: number, pictureWidth: number, pictureHeight: number): Hr;
  PostCancelMsg(): Hr;
}

export interface QuorWordCtrl extends TalvexEvents<"ExcuteFinish" | "ExcuteCancel", QuorWordCtrl> {
  OpenDocument(documentFile: string, propertyFile: string): Hr;
  /** URL-file build only; the spreadsheet build rejects it with DISP_E_UNKNOWNNAME. */
  OpenURLFile(urlFile: string, fileExtName: string): Hr;
  /** Spreadsheet build only; the URL-file build rejects it with DISP_E_UNKNOWNNAME. */
  OpenExcel(documentFile: string, propertyFile: string): Hr;
}

export interface QuorSetupCtrl extends TalvexEvents<never, QuorSetupCtrl> {
  SetupQuorClient(setupList: string): Hr;
}

export interface TalvexClasses {
  QuorFileCtrl: QuorFileCtrl;
  QuorWordCtrl: QuorWordCtrl;
  QuorSetupCtrl: QuorSetupCtrl;
  "Talvex.QuorFileCtrl": QuorFileCtrl;
  "Talvex.QuorWordCtrl": QuorWordCtrl;
  "Talvex.QuorSetupCtrl": QuorSetupCtrl;
}

export interface TalvexBridgeApi {
  /** True once the host has accepted this page; false when refused or after ms (5000). */
  available(ms?: number): Promise<boolean>;
  /** Whether the host has accepted this page, and if not, why. */
  status(ms?: number): Promise<TalvexStatus>;
  /** Throws a TalvexError (DISP_E_UNKNOWNNAME) for an unknown class. */
  create<Name extends keyof TalvexClasses>(name: Name): TalvexClasses[Name];
  create(name: string): QuorFileCtrl | QuorWordCtrl | QuorSetupCtrl;
  /** The host of this page's session ended; the objects made before it fail from then on. */
  on(event: "sessionend" | "onsessionend", handler: (end: TalvexSessionEnd) => void): TalvexBridgeApi;
}

declare global {
  const TalvexBridge: TalvexBridgeApi;
  interface Window {
    TalvexBridge: TalvexBridgeApi;
  }
}
