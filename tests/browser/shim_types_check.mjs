// The shim's type declarations: a page written against them compiles strictly, every misuse it
// marks is refused, and they name exactly the methods the shim makes for each class.
// Usage: node shim_types_check.mjs <source dir>
import { createRequire } from "node:module";
import fs from "node:fs";
import path from "node:path";
import vm from "node:vm";

const source = process.argv[2];
const ts = createRequire(import.meta.url)("/usr/share/nodejs/typescript");
const declarations = path.join(source, "bridge", "page", "talvex-bridge.d.ts");
let failures = 0;
const check = (ok, what) => { console.log((ok ? "ok   " : "FAIL ") + what); if (!ok) failures++; };

const program = ts.createProgram([path.join(source, "tests", "browser", "shim_types.ts")], {
  strict: true, noEmit: true, target: ts.ScriptTarget.ES2020, module: ts.ModuleKind.ES2020,
  lib: ["lib.es2020.d.ts", "lib.dom.d.ts"],
});
const diagnostics = ts.getPreEmitDiagnostics(program).map((d) =>
  `${d.file ? path.basename(d.file.fileName) + ":" + (d.file.getLineAndCharacterOfPosition(d.start).line + 1) : ""} ` +
  ts.flattenDiagnosticMessageText(d.messageText, " "));
check(diagnostics.length === 0, "the sample page compiles against the declarations: " + (diagnostics.join("; ") || "clean"));

// The methods each class's interface declares itself (the event methods come from a shared base).
const declared = {};
const file = program.getSourceFile(declarations);
file.statements.filter(ts.isInterfaceDeclaration).forEach((i) => {
  declared[i.name.text] = i.members.filter(ts.isMethodSignature).map((m) => m.name.text).sort();
});

// The shim's own objects, made in a window of its own.
const window = { addEventListener() {}, postMessage() {}, location: { origin: "http://page" } };
vm.runInNewContext(fs.readFileSync(path.join(source, "bridge", "page", "talvex-bridge.js"), "utf8"), { window, setTimeout });
const events = ["on", "off", "attachEvent", "detachEvent"];
for (const cls of ["QuorFileCtrl", "QuorWordCtrl", "QuorSetupCtrl"]) {
  const made = Object.keys(window.TalvexBridge.create(cls)).filter((k) => !events.includes(k)).sort();
  check(JSON.stringify(made) === JSON.stringify(declared[cls]), `${cls}: the shim makes ${made}, the declarations name ${declared[cls]}`);
}
check(JSON.stringify(declared.TalvexEvents) === JSON.stringify([...events].sort()), "the event methods: " + declared.TalvexEvents);
console.log(failures ? `types check: ${failures} failure(s)` : "TALVEX-TYPES-PASSED");
process.exit(failures ? 1 : 0);
