// Pages create the classes by ProgID and call them late-bound, by name in any letter case.
var failures = 0;
function check(ok, what) {
  if (!ok) { failures++; WScript.Echo("FAIL: " + what); }
}
function hex(n) { return "0x" + (n >>> 0).toString(16).toUpperCase(); }

var progids = ["Talvex.QuorFileCtrl", "Talvex.QuorFileCtrl.1", "Talvex.QuorWordCtrl",
               "Talvex.QuorWordCtrl.1", "Talvex.QuorSetupCtrl", "Talvex.QuorSetupCtrl.1"];
for (var i = 0; i < progids.length; i++) {
  var o = null;
  try { o = new ActiveXObject(progids[i]); } catch (e) { check(false, progids[i] + " not created: " + hex(e.number)); }
  check(o != null, progids[i] + " created");
}

// A call with too few arguments reaches the member's parameter check: the name was resolved.
var DISP_E_BADPARAMCOUNT = 0x8002000E;
var calls = [
  ["Talvex.QuorFileCtrl", function (o) { o.downloadfile(); }],
  ["Talvex.QuorFileCtrl", function (o) { o.UPLOADFILE(); }],
  ["Talvex.QuorFileCtrl", function (o) { o.uploadInfo(); }],
  ["Talvex.QuorFileCtrl", function (o) { o.preparesealsign(); }],
  ["Talvex.QuorFileCtrl", function (o) { o.SaveFileDialog(); }],
  ["Talvex.QuorFileCtrl", function (o) { o.stringtoimage(); }],
  ["Talvex.QuorWordCtrl", function (o) { o.opendocument(); }],
  ["Talvex.QuorSetupCtrl", function (o) { o.setupquorclient(); }]
];
for (var j = 0; j < calls.length; j++) {
  var code = 0;
  try { calls[j][1](new ActiveXObject(calls[j][0])); } catch (e) { code = e.number >>> 0; }
  check(code == DISP_E_BADPARAMCOUNT, calls[j][0] + " call " + j + " gave " + hex(code));
}

// An unknown name is refused.
var unknown = 0;
try { new ActiveXObject("Talvex.QuorFileCtrl").NoSuchMethod(); } catch (e) { unknown = e.number >>> 0; }
check(unknown != 0, "unknown method refused");

if (failures == 0) WScript.Echo("TALVEX-SCRIPT-PASSED");
WScript.Quit(failures);
