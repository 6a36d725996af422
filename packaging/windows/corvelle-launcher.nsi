; The launcher's NSIS installer: a per-user install (no administrator
; rights) under the user's local programs folder.
;
; makensis -DVERSION=2.0.0 -DPAYLOAD=<folder> -DOUTFILE=<installer.exe>
;   PAYLOAD holds CorvelleLauncher.exe, corvelle-cli.exe, installer-kind, icon.ico and,
;   when the release machine provides it, WebView2Loader.dll.
;
; Switches (the self-updater sends "/P /R /UPDATE /ARGS <launcher arguments>"):
;   /S        quiet: no window at all (read by NSIS itself)
;   /P        passive: progress only, no questions
;   /R        start the launcher when done, with the arguments after /ARGS
;   /UPDATE   update of an installed launcher: no questions, the same folder
;   /ARGS     everything after it is the launcher's own command-line tail
; The studio folder (games, registry) and the web view profile are never
; touched, neither by an install, an update nor the uninstaller.
; A 64-bit installer: the launcher is x86-64 only, and 32-bit Windows cannot
; start the installer at all rather than install a launcher that cannot run.
Target amd64-unicode
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!ifndef VERSION | PAYLOAD | OUTFILE
  !error "VERSION, PAYLOAD and OUTFILE must be defined"
!endif

!define PRODUCT "Corvelle Launcher"
!define PUBLISHER "Corvelle"
!define EXE "CorvelleLauncher.exe"
!define SETTINGS_KEY "Software\Corvelle\Corvelle Launcher"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\CorvelleLauncher"
; Microsoft's page for the Evergreen WebView2 runtime and its bootstrapper.
!define WEBVIEW2_DOWNLOAD "https://developer.microsoft.com/microsoft-edge/webview2/"
; The Evergreen runtime's client key, per machine or per user.
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An update lands where the previous install went.
InstallDirRegKey HKCU "${SETTINGS_KEY}" "InstallDir"
SetCompressor /SOLID lzma
Icon "${PAYLOAD}\icon.ico"
UninstallIcon "${PAYLOAD}\icon.ico"
ShowInstDetails show
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

Var Passive
Var Restart
Var Update
Var LaunchArgs

Page directory SkipWithoutQuestions
Page instfiles
UninstPage uninstConfirm un.SkipWhenQuiet
UninstPage instfiles

; Reads the switches before "/ARGS"; the text after it (less the one
; separating space) is kept as it was written, so the launcher gets back
; exactly the arguments the self-updater quoted.
Function ReadSwitches
  ${GetParameters} $R0
  StrCpy $Passive 0
  StrCpy $Restart 0
  StrCpy $Update 0
  StrCpy $LaunchArgs ""
  ${Do}
    ${Do}
      StrCpy $R1 $R0 1
      ${IfThen} $R1 != " " ${|} ${ExitDo} ${|}
      StrCpy $R0 $R0 "" 1
    ${Loop}
    ${IfThen} $R0 == "" ${|} ${ExitDo} ${|}
    StrCpy $R2 0
    ${Do}
      StrCpy $R1 $R0 1 $R2
      ${IfThen} $R1 == " " ${|} ${ExitDo} ${|}
      ${IfThen} $R1 == "" ${|} ${ExitDo} ${|}
      IntOp $R2 $R2 + 1
    ${Loop}
    StrCpy $R3 $R0 $R2
    StrCpy $R0 $R0 "" $R2
    ${If} $R3 S== "/ARGS"
      StrCpy $LaunchArgs $R0 "" 1
      ${ExitDo}
    ${ElseIf} $R3 S== "/P"
      StrCpy $Passive 1
    ${ElseIf} $R3 S== "/R"
      StrCpy $Restart 1
    ${ElseIf} $R3 S== "/UPDATE"
      StrCpy $Update 1
    ${EndIf}
  ${Loop}
FunctionEnd

Function .onInit
  Call ReadSwitches
  ${If} $Passive == 1
  ${OrIf} $Update == 1
    SetAutoClose true
  ${EndIf}
  ${If} $Update == 0
    Call CheckWebView2Runtime
  ${EndIf}
FunctionEnd

Function SkipWithoutQuestions
  ${If} $Passive == 1
  ${OrIf} $Update == 1
    Abort
  ${EndIf}
FunctionEnd

Function CheckWebView2Runtime
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" "pv"
  ${IfThen} $0 == "" ${|} ReadRegStr $0 HKLM "SOFTWARE\${WEBVIEW2_CLIENT}" "pv" ${|}
  ${IfThen} $0 == "" ${|} ReadRegStr $0 HKCU "Software\${WEBVIEW2_CLIENT}" "pv" ${|}
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    DetailPrint "The Microsoft Edge WebView2 Runtime is not installed: ${WEBVIEW2_DOWNLOAD}"
    ${If} $Passive == 0
      MessageBox MB_YESNO|MB_ICONINFORMATION \
        "${PRODUCT} needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer.$\r$\n$\r$\nOpen Microsoft's download page now? (${WEBVIEW2_DOWNLOAD})" \
        /SD IDNO IDNO done
      ExecShell "open" "${WEBVIEW2_DOWNLOAD}"
    ${EndIf}
  ${EndIf}
  done:
FunctionEnd

; The launcher that started this update ends right after; its executable
; stays locked until it has, so wait a little before overwriting it.
Function WaitForRunningLauncher
  ${IfNot} ${FileExists} "$INSTDIR\${EXE}"
    Return
  ${EndIf}
  StrCpy $R5 0
  ${Do}
    ClearErrors
    FileOpen $R6 "$INSTDIR\${EXE}" a
    ${IfNot} ${Errors}
      FileClose $R6
      ${ExitDo}
    ${EndIf}
    IntOp $R5 $R5 + 1
    ${IfThen} $R5 >= 120 ${|} ${ExitDo} ${|}
    Sleep 250
  ${Loop}
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  Call WaitForRunningLauncher
  File "${PAYLOAD}\${EXE}"
  File "${PAYLOAD}\corvelle-cli.exe"
  File "${PAYLOAD}\installer-kind"
  File "${PAYLOAD}\icon.ico"
  !ifdef WEBVIEW2_LOADER
    File "${PAYLOAD}\WebView2Loader.dll"
  !endif
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\icon.ico"

  WriteRegStr HKCU "${SETTINGS_KEY}" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\icon.ico"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Function .onInstSuccess
  ${If} $Restart == 1
    Exec '"$INSTDIR\${EXE}" $LaunchArgs'
  ${EndIf}
FunctionEnd

Function un.SkipWhenQuiet
  ${If} ${Silent}
    Abort
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\corvelle-cli.exe"
  Delete "$INSTDIR\installer-kind"
  Delete "$INSTDIR\icon.ico"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "${SETTINGS_KEY}"
  DeleteRegKey /ifempty HKCU "Software\Corvelle"
SectionEnd
