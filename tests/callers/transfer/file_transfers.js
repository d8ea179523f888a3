// The file control's transfer methods called by a page script, against the fixture web server.
// Wine's script host ends a failing script silently, so the marker comes last.
var failures = 0;
function check(ok, what) {
  if (!ok) {
    WScript.Echo("FAIL: " + what);
    failures++;
  }
}

var shell = new ActiveXObject("WScript.Shell");
// Wine hands the expanded text back with its terminating zero.
var port = shell.ExpandEnvironmentStrings("%TALVEX_HTTP_PORT%").replace(/\u0000/g, "");
var base = "http://127.0.0.1:" + port;
var fso = new ActiveXObject("Scripting.FileSystemObject");
var temp = fso.GetSpecialFolder(2).Path + "\\";
var unique = "js-" + new Date().getTime() + "-" + Math.floor(Math.random() * 1000000000);
var logPath = "C:\\Talvex.txt";
// SHA-256 of the 256 byte values 0 to 255, the body of /bytes/256.
var allBytesSha256 = "40aff2e9d2d8922e47afd4648e6967497158785fbd1da870e7110266bf944880";

// "METHOD PATH LENGTH SHA256 HAS_CONTENT_LENGTH" for each request the server recorded.
function requests(contains) {
  var http = new ActiveXObject("Msxml2.XMLHTTP");
  http.open("GET", base + "/_requests?format=lines&contains=" + contains, false);
  http.send();
  var text = http.responseText;
  return text ? text.replace(/\n$/, "").split("\n") : [];
}

function fileSize(path) { return fso.FileExists(path) ? fso.GetFile(path).Size : -1; }

function readText(path) {
  if (!fso.FileExists(path)) return null;
  var file = fso.OpenTextFile(path, 1);
  var text = file.AtEndOfStream ? "" : file.ReadAll();
  file.Close();
  return text;
}

function writeText(path, text) {
  var file = fso.CreateTextFile(path, true);
  file.Write(text);
  file.Close();
}

function clearLog() { if (fso.FileExists(logPath)) fso.DeleteFile(logPath); }

// The log's messages: each entry is an empty line, a time stamp line, then the message lines.
function logMessages() {
  var text = readText(logPath);
  if (text === null) return [];
  var lines = text.split("\r\n");
  var messages = [];
  for (var i = 0; i + 2 < lines.length; ) {
    if (lines[i] !== "" || !/^ \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}$/.test(lines[i + 1])) return ["<malformed log>"];
    var message = lines[i + 2];
    for (i += 3; i < lines.length && lines[i] !== ""; i++) message += "\n" + lines[i];
    messages.push(message);
  }
  return messages;
}

function checkLog(expected, what) {
  var got = logMessages();
  check(got.join("|") === expected.join("|"), what + ": log was [" + got.join("|") + "]");
}

try {
  var ctrl = new ActiveXObject("Talvex.QuorFileCtrl");
  check(/^\d+$/.test(port), "the fixture port from the environment: [" + port + "]");
  clearLog();

  // Binary bytes both ways: download every byte value, upload the file, compare on the server.
  var local = temp + unique + "-bytes.bin";
  var reply = temp + unique + "-reply.bin";
  ctrl.DownloadFile(base + "/bytes/256?" + unique + "-get", local);
  check(fileSize(local) == 256, "downloaded 256 bytes, got " + fileSize(local));
  var got = requests(unique + "-get");
  check(got.length == 1 && got[0].split(" ")[2] == "0" && got[0].split(" ")[4] == "0",
        "the GET sent no body: " + got.join("|"));
  ctrl.UploadFile(base + "/echo?" + unique + "-post", local, reply);
  got = requests(unique + "-post");
  check(got.length == 1 && got[0].split(" ")[0] == "POST" && got[0].split(" ")[2] == "256" &&
        got[0].split(" ")[3] == allBytesSha256, "the POST carried the 256 bytes: " + got.join("|"));
  check(fileSize(reply) == 256, "the reply saved, 256 bytes, got " + fileSize(reply));

  // A second download to the same file leaves only the second body.
  ctrl.DownloadFile(base + "/bytes/5?" + unique, local);
  check(fileSize(local) == 5, "the second download truncated the file to 5 bytes, got " + fileSize(local));

  // A text upload saves the server's reply.
  var infoReply = temp + unique + "-info.txt";
  ctrl.UploadInfo(base + "/echo?" + unique + "-info", "name=value&x=1", infoReply);
  check(readText(infoReply) === "name=value&x=1", "UploadInfo reply: " + readText(infoReply));
  // A character outside the ANSI code page goes out as the code page's default character.
  ctrl.UploadInfo(base + "/echo?" + unique + "-wide", "a" + String.fromCharCode(0x4E2D) + "b", infoReply);
  check(readText(infoReply) === "a?b", "the wide character went out as '?': " + readText(infoReply));
  got = requests(unique + "-wide");
  check(got.length == 1 && got[0].split(" ")[2] == "3", "three bytes sent: " + got.join("|"));
  checkLog([], "the transfers that worked");

  // 404: S_OK to the script, the existing file unchanged, the status in the log.
  var kept = temp + unique + "-kept.txt";
  writeText(kept, "before");
  var missingUrl = base + "/file/" + unique + "-missing";
  ctrl.DownloadFile(missingUrl, kept);
  check(readText(kept) === "before", "a 404 left the file unchanged: " + readText(kept));
  checkLog(["XMLHttpRequest -- IXMLHTTPRequestPtr->get_status() nStatus(404) != 200 \n Method: GET , Server: " +
            missingUrl], "the 404 download");

  // A folder that does not exist: S_OK, the CreateFile message of the file writing.
  clearLog();
  var nowhere = temp + unique + "-no-folder\\file.bin";
  ctrl.DownloadFile(base + "/bytes/3?" + unique, nowhere);
  checkLog(["SaveDataFile -- CreateFile() failed LastError = 3 \n FileName: " + nowhere], "the download into no folder");

  // An empty file is not uploaded.
  clearLog();
  var empty = temp + unique + "-empty.bin";
  writeText(empty, "");
  ctrl.UploadFile(base + "/echo?" + unique + "-empty", empty, reply);
  check(requests(unique + "-empty").length == 0, "nothing sent for an empty file");
  checkLog(["OpenDataFile -- GetFileSize() failed FileSize: high : 0X0 , low : 0X0"], "the empty upload");

  fso.DeleteFile(local);
  fso.DeleteFile(reply);
  fso.DeleteFile(infoReply);
  fso.DeleteFile(kept);
  fso.DeleteFile(empty);
} catch (e) {
  check(false, "script error " + (e.number >>> 0).toString(16) + " " + e.description);
}

if (failures == 0) WScript.Echo("TALVEX-SCRIPT-PASSED");
WScript.Quit(failures == 0 ? 0 : 1);
