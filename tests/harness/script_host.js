// The script host this test runs in is of the bitness the suite means (its process architecture
// as the platform reports it: "x86" or "AMD64"); with "create" it also makes the three classes by
// ProgID, through the registration of that bitness.
var failures = 0;
function check(ok, what) { if (!ok) { failures++; WScript.Echo("FAIL: " + what); } }

var expected = WScript.Arguments(0);
var shell = new ActiveXObject("WScript.Shell");
var arch = shell.ExpandEnvironmentStrings("%PROCESSOR_ARCHITECTURE%");
// Wine 8 hands the text back with its terminating NUL inside the string.
if (arch.indexOf("\u0000") >= 0) arch = arch.substring(0, arch.indexOf("\u0000"));
check(arch == expected, "script host architecture " + arch + ", expected " + expected);

if (WScript.Arguments.length > 1 && WScript.Arguments(1) == "create") {
  var progids = ["Talvex.QuorFileCtrl", "Talvex.QuorWordCtrl", "Talvex.QuorSetupCtrl"];
  for (var i = 0; i < progids.length; i++) {
    var o = null;
    try { o = new ActiveXObject(progids[i]); } catch (e) { check(false, progids[i] + ": 0x" + (e.number >>> 0).toString(16)); }
    check(o != null, progids[i] + " created");
  }
}
if (failures == 0) WScript.Echo("TALVEX-SCRIPT-PASSED");
WScript.Quit(failures);
