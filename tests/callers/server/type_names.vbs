' A macro sees each object through its dual interface's type description.
Option Explicit
Dim failures : failures = 0
Sub Check(ok, what)
  If Not ok Then
    failures = failures + 1
    WScript.Echo "FAIL: " & what
  End If
End Sub

Dim pairs, i, o
pairs = Array("Talvex.QuorFileCtrl", "IQuorFileCtrl", "Talvex.QuorWordCtrl", "IQuorWordCtrl", _
              "Talvex.QuorSetupCtrl.1", "IQuorSetupCtrl")
For i = 0 To UBound(pairs) Step 2
  Set o = CreateObject(pairs(i))
  Check TypeName(o) = pairs(i + 1), pairs(i) & " is " & TypeName(o)
  Set o = Nothing
Next

If failures = 0 Then WScript.Echo "TALVEX-SCRIPT-PASSED"
WScript.Quit failures
