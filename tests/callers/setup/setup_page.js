// A set-up page's calls: the first installs the listed templates and records the version, the
// next finds nothing to do, a deleted template brings every one back, a missing list is an error.
// Arguments: the variant ("url" or "sheet").
var E_UNEXPECTED = 0x8000FFFF;
var version = WScript.Arguments(0) == "sheet" ? "1, 0, 7, 228" : "1, 0, 6, 1201";
var fso = new ActiveXObject("Scripting.FileSystemObject");
var shell = new ActiveXObject("WScript.Shell");
var system = fso.GetSpecialFolder(1).Path;
var folder = fso.GetSpecialFolder(2).Path + "\\Talvex Script Templates";
var list = system + "\\documentTemplate.xml";
var sources = [system + "\\talvex-setup-script-1.dot", system + "\\talvex-setup-script-2.dot"];
var targets = [folder + "\\Script One.dot", folder + "\\Script Two.dot"];
var productKey = "HKCU\\Software\\Brastel\\Corvina";
var officeKey = "HKCU\\Software\\Microsoft\\Office\\9.0";
var failures = 0;

function check(ok, what) {
  if (!ok) { failures++; WScript.Echo("FAIL: " + what); }
}
function hex(n) { return "0x" + (n >>> 0).toString(16).toUpperCase(); }
function write(path, text) { var f = fso.CreateTextFile(path, true); f.Write(text); f.Close(); }
function read(path) {
  if (!fso.FileExists(path)) return "<absent>";
  var f = fso.OpenTextFile(path, 1);
  var text = f.AtEndOfStream ? "" : f.ReadAll();
  f.Close();
  return text;
}
function remove(path) { if (fso.FileExists(path)) fso.DeleteFile(path, true); }
// The script host cannot delete registry keys; reg.exe can.
function deleteKey(key) { shell.Run("reg delete \"" + key + "\" /f", 0, true); }
function recorded() {
  try { return shell.RegRead(productKey + "\\Templates"); } catch (e) { return "<absent>"; }
}
function call(control, argument) {
  try { control.SetupQuorClient(argument); } catch (e) { return e.number >>> 0; }
  return 0;
}
function cleanUp() {
  remove(list);
  for (var i = 0; i < 2; i++) { remove(sources[i]); remove(targets[i]); }
  if (fso.FolderExists(folder)) fso.DeleteFolder(folder, true);
  deleteKey(productKey);
  deleteKey(officeKey);
}

try {
  cleanUp();
  fso.CreateFolder(folder);
  shell.RegWrite(officeKey + "\\Common\\General\\UserTemplates", folder, "REG_SZ");
  write(sources[0], "script source one");
  write(sources[1], "script source two");
  write(list, "<?xml version=\"1.0\"?>\n<templates>\n" +
              "  <template sourcefile=\"talvex-setup-script-1.dot\">Script One.dot</template>\n" +
              "  <template sourcefile=\"talvex-setup-script-2.dot\" other=\"ignored\"> Script Two.dot </template>\n" +
              "</templates>\n");
  var control = new ActiveXObject("Talvex.QuorSetupCtrl");

  check(recorded() == "<absent>", "no version before the first call");
  check(call(control, "") == 0, "first call failed");
  check(read(targets[0]) == "script source one", "first template: " + read(targets[0]));
  check(read(targets[1]) == "script source two", "second template: " + read(targets[1]));
  check(recorded() == version, "recorded version " + recorded());

  write(targets[0], "edited by the user");
  check(call(control, "documentTemplate.xml") == 0, "second call failed");
  check(read(targets[0]) == "edited by the user", "second call touched a present template");

  remove(targets[1]);
  check(call(new ActiveXObject("Talvex.QuorSetupCtrl"), "any text") == 0, "third call failed");
  check(read(targets[0]) == "script source one", "a deleted template did not bring the others back");
  check(read(targets[1]) == "script source two", "deleted template not copied again");

  remove(list);
  var code = call(control, "");
  check(code == E_UNEXPECTED, "no list gave " + hex(code));
  check(recorded() == version, "version after the failed call " + recorded());
} catch (e) {
  check(false, "unexpected error " + hex(e.number) + " " + e.description);
}
try { cleanUp(); } catch (e) { check(false, "clean-up " + hex(e.number)); }

if (failures == 0) WScript.Echo("TALVEX-SCRIPT-PASSED");
WScript.Quit(failures);
