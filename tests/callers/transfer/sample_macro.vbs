' The sample template macro's shared part (examples/TalvexDocument.bas, put behind this script by
' the build) runs here as VBScript: a document that the server accepts is sent and signalled, a
' refused or missing one is not.
' Wine's script host ends a failing script silently, so the marker comes last.
Option Explicit
Dim failures : failures = 0
Sub Check(ok, what)
  If Not ok Then
    WScript.Echo "FAIL: " & what
    failures = failures + 1
  End If
End Sub

Dim fso
Set fso = CreateObject("Scripting.FileSystemObject")

Dim shell, port, base, temp, unique
Set shell = CreateObject("WScript.Shell")
' Wine hands the expanded text back with its terminating zero.
port = Replace(shell.ExpandEnvironmentStrings("%TALVEX_HTTP_PORT%"), Chr(0), "")
base = "http://127.0.0.1:" & port
temp = fso.GetSpecialFolder(2).Path & "\"
Randomize
unique = "macro-" & Replace(CStr(Timer), ".", "") & "-" & CStr(Int(Rnd * 1000000000))

Function RequestCount(contains)
  Dim http, lines
  Set http = WScript.CreateObject("Msxml2.XMLHTTP")
  http.open "GET", base & "/_requests?format=lines&contains=" & contains, False
  http.send
  lines = Trim(Replace(http.responseText, vbCr, ""))
  If lines = "" Then RequestCount = 0 Else RequestCount = UBound(Split(lines, vbLf)) + 1
End Function

Dim ctrl, doc, reply, stream
Set ctrl = CreateObject("Talvex.QuorFileCtrl")
doc = temp & unique & ".doc"
reply = temp & unique & ".reply"
Set stream = fso.CreateTextFile(doc, True)
stream.Write "the edited document"
stream.Close

Check TalvexSendBack(ctrl, base & "/echo?" & unique & "-accepted", doc, reply), "an accepted upload reports success"
Check RequestCount(unique & "-accepted") = 1, "the document was posted once"
Check fso.FileExists(reply), "the server's answer is kept"
If fso.FileExists(reply) Then Check fso.GetFile(reply).Size = fso.GetFile(doc).Size, "the echo holds the document"

Check Not TalvexSendBack(ctrl, base & "/status/500?" & unique & "-refused", doc, reply), "a refused upload reports failure"
Check RequestCount(unique & "-refused") = 1, "the refused upload was posted"
Check Not fso.FileExists(reply), "no answer is left from the earlier upload"

Check Not TalvexSendBack(ctrl, base & "/echo?" & unique & "-missing", temp & unique & "-none.doc", reply), _
      "a missing document reports failure"
Check RequestCount(unique & "-missing") = 0, "nothing is posted for a missing document"

TalvexSendCancel ctrl

fso.DeleteFile doc
If fso.FileExists(reply) Then fso.DeleteFile reply
If failures = 0 Then WScript.Echo "TALVEX-SCRIPT-PASSED"
WScript.Quit failures
