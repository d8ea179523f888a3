// The seal methods as a page script calls them: late-bound, by ProgID, errors as exceptions.
var E_UNEXPECTED = 0x8000FFFF;
var fso = new ActiveXObject("Scripting.FileSystemObject");
var temp = fso.GetSpecialFolder(2).Path;
var seal = temp + "\\SealSign.bmp";
var copy = temp + "\\seal-script-copy.bmp";

function fail(message) {
  WScript.Echo("FAIL: " + message);
  WScript.Quit(1);
}

function expectFailure(what, call) {
  try {
    call();
  } catch (e) {
    if ((e.number >>> 0) != E_UNEXPECTED) fail(what + ": error " + (e.number >>> 0).toString(16));
    return;
  }
  fail(what + ": no error");
}

// A 40 x 3 24-bit picture, black on the left half and white on the right, with line breaks.
var picture = "Qk2eAQAAAAAAADYAAAAoAAAAKAAAAAMAAAABABgAAAAAAGgBAAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\n"
    + "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\n"
    + "////////////////////////////////////////////////////////////////////////////\r\n"
    + "////AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\n"
    + "AAAAAAAA////////////////////////////////////////////////////////////////////\r\n"
    + "////////////AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\n"
    + "AAAAAAAAAAAAAAAA////////////////////////////////////////////////////////////\r\n"
    + "////////////////////";

try {
  var control = new ActiveXObject("Talvex.QuorFileCtrl");

  control.StringToImage(picture, 255, 40, 3);
  if (!fso.FileExists(seal)) fail("StringToImage wrote no " + seal);
  // 62 header bytes, 3 rows of 8 bytes, the 8-byte trailer.
  if (fso.GetFile(seal).Size != 94) fail("seal file of " + fso.GetFile(seal).Size + " bytes");

  // The seal file is itself a picture: converting it again keeps one trailer.
  fso.CopyFile(seal, copy, true);
  control.PrepareSealSign(copy, 0x00FF0000, 1, 2);
  if (fso.GetFile(copy).Size != 94) fail("PrepareSealSign gave " + fso.GetFile(copy).Size + " bytes");
  fso.DeleteFile(copy);

  expectFailure("PrepareSealSign on a missing file", function () {
    control.PrepareSealSign(temp + "\\no-such-seal-picture.bmp", 255, 1, 1);
  });
  expectFailure("StringToImage of text that is no picture", function () {
    control.StringToImage("bm90IGEgcGljdHVyZQ==", 255, 1, 1);
  });
  if (fso.GetFile(seal).Size != 94) fail("a refused text changed the seal file");
} catch (e) {
  fail("unexpected error " + (e.number >>> 0).toString(16) + " " + e.description);
}
WScript.Echo("TALVEX-SCRIPT-PASSED");
WScript.Quit(0);
