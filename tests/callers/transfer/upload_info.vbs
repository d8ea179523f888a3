' UploadInfo called from a template macro's language: the text goes out as its bytes.
' (Wine's VBScript has no ChrW, so the character outside the code page is sent from JScript.)
' Wine's script host ends a failing script silently, so the marker comes last.
Option Explicit
Dim failures : failures = 0
Sub Check(ok, what)
  If Not ok Then
    WScript.Echo "FAIL: " & what
    failures = failures + 1
  End If
End Sub

Dim shell, port, base, fso, temp, unique
Set shell = CreateObject("WScript.Shell")
' Wine hands the expanded text back with its terminating zero.
port = Replace(shell.ExpandEnvironmentStrings("%TALVEX_HTTP_PORT%"), Chr(0), "")
base = "http://127.0.0.1:" & port
Set fso = CreateObject("Scripting.FileSystemObject")
temp = fso.GetSpecialFolder(2).Path & "\"
Randomize
unique = "vbs-" & Replace(CStr(Timer), ".", "") & "-" & CStr(Int(Rnd * 1000000000))

' The recorded requests whose path holds the text: "METHOD PATH LENGTH SHA256 HAS_CONTENT_LENGTH".
Function Requests(contains)
  Dim http, text
  ' Wine's VBScript CreateObject refuses this component (error 429); the host's CreateObject does not.
  Set http = WScript.CreateObject("Msxml2.XMLHTTP")
  http.open "GET", base & "/_requests?format=lines&contains=" & contains, False
  http.send
  text = http.responseText
  If Len(text) = 0 Then
    Requests = Array()
  Else
    Requests = Split(Left(text, Len(text) - 1), vbLf)
  End If
End Function

' Field `index` of a recorded request line (Wine's VBScript cannot index a call's result directly).
Function Field(line, index)
  Dim parts
  parts = Split(line, " ")
  Field = parts(index)
End Function

Function ReadText(path)
  Dim file
  ReadText = Null
  If fso.FileExists(path) Then
    If fso.GetFile(path).Size = 0 Then
      ReadText = ""
    Else
      Set file = fso.OpenTextFile(path, 1)
      ReadText = file.ReadAll
      file.Close
    End If
  End If
End Function

Dim ctrl, reply, seen
On Error Resume Next
Set ctrl = CreateObject("Talvex.QuorFileCtrl")
Check Err.Number = 0, "CreateObject: " & Hex(Err.Number)
Err.Clear

' The text's bytes as they stand, line ends included.
reply = temp & unique & "-reply.txt"
ctrl.UploadInfo base & "/echo?" & unique & "-text", "first" & vbCrLf & "second", reply
Check Err.Number = 0, "UploadInfo: " & Hex(Err.Number)
Check ReadText(reply) = "first" & vbCrLf & "second", "the reply holds the text: " & ReadText(reply)
seen = Requests(unique & "-text")
Check UBound(seen) = 0, "one request recorded"
If UBound(seen) = 0 Then Check Field(seen(0), 2) = "13", "thirteen bytes sent: " & seen(0)

' An empty text is an empty body, announced with its length.
ctrl.UploadInfo base & "/echo?" & unique & "-empty", "", reply
Check Err.Number = 0, "empty UploadInfo: " & Hex(Err.Number)
Check ReadText(reply) = "", "the empty reply replaced the file"
seen = Requests(unique & "-empty")
Check UBound(seen) = 0, "one empty request recorded"
If UBound(seen) = 0 Then
  Check Field(seen(0), 0) = "POST" And Field(seen(0), 2) = "0" And Field(seen(0), 4) = "1", _
        "an empty POST with Content-Length: " & seen(0)
End If
fso.DeleteFile reply
Check Err.Number = 0, "script error: " & Hex(Err.Number) & " " & Err.Description

If failures = 0 Then WScript.Echo "TALVEX-SCRIPT-PASSED"
WScript.Quit failures
