Attribute VB_Name = "TalvexDocument"
' A macro module for the system's word-processor templates: when the user has finished with a
' document that a page opened through Talvex.QuorWordCtrl, send the document back to the server
' and tell the page; when the user gives up, tell the page that too. Import it into the template
' (File > Import File... in the macro editor) and call TalvexFinish or TalvexCancel from the
' template's own buttons or its Document_Close handler.
'
' The part between the two marker lines is plain VBScript as well as VBA: the project's script
' callers run it under the script host, so the sample is tested with every build.

' ----- shared with the VBScript caller test: begin -----

' Uploads the file at documentPath to uploadUrl, keeping the server's answer in responsePath, and
' signals the page that the user finished. Returns True when the server answered, False when
' nothing came back (the page is then not signalled: call TalvexSendCancel or try again). What
' went wrong is in the Talvex log, C:\Talvex.txt.
Function TalvexSendBack(fileCtrl, uploadUrl, documentPath, responsePath)
  Dim files
  Set files = CreateObject("Scripting.FileSystemObject")
  TalvexSendBack = False
  If Not files.FileExists(documentPath) Then Exit Function
  ' UploadFile answers success whatever the server said; the answer file tells: it is written
  ' only when the server accepted the upload.
  If files.FileExists(responsePath) Then files.DeleteFile responsePath, True
  fileCtrl.UploadFile uploadUrl, documentPath, responsePath
  If Not files.FileExists(responsePath) Then Exit Function
  fileCtrl.PostMsg
  TalvexSendBack = True
End Function

' Tells the page that the user cancelled; nothing is sent.
Sub TalvexSendCancel(fileCtrl)
  fileCtrl.PostCancelMsg
End Sub

' ----- shared with the VBScript caller test: end -----

' The upload address comes from the property file that the page delivered beside the document;
' here it is a document variable the system's templates set when the document is prepared.
Private Function UploadUrl() As String
  UploadUrl = ActiveDocument.Variables("TalvexUploadUrl").Value
End Function

Public Sub TalvexFinish()
  Dim copyPath As String
  ' Save first, then upload a copy: the open document itself is locked by the word processor.
  ActiveDocument.Save
  copyPath = Environ("TEMP") & "\talvex-upload-" & Format(Now, "yyyymmddhhnnss") & ".doc"
  FileCopy ActiveDocument.FullName, copyPath
  If TalvexSendBack(CreateObject("Talvex.QuorFileCtrl"), UploadUrl(), copyPath, copyPath & ".reply") Then
    ActiveDocument.Close SaveChanges:=False
  Else
    MsgBox "The document could not be sent. Please try again.", vbExclamation
  End If
  Kill copyPath
End Sub

Public Sub TalvexCancel()
  TalvexSendCancel CreateObject("Talvex.QuorFileCtrl")
  ActiveDocument.Close SaveChanges:=False
End Sub
