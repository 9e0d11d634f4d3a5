; The Windows installer of The Brummel, made by scripts/package-windows.sh, which passes
;   VERSION   the project's version, e.g. 1.0.0
;   STAGE     the folder of the .zip: the files to install
;   LISTS     the per-part lists of files to install and to remove, made from STAGE
;   OUTFILE   the installer to write
;   ICON      the product's icon (.ico)
;   BITMAP    the picture of the Welcome and Finish pages (164x314 BMP)
; For every user (administrator rights), it installs the VST3 bundle into Common
; Files\VST3, the Standalone and the renderer into Program Files\Tessary\The Brummel (with
; a Start-menu entry), the presets into ProgramData\VST3 Presets, and registers the
; uninstaller with Windows (HKLM). For the current user alone (no administrator rights),
; the same go into %LOCALAPPDATA%\Programs\Common\VST3, %LOCALAPPDATA%\Programs\Tessary\The
; Brummel, the user's Start menu and Documents\VST3 Presets, registered under HKCU. The
; uninstaller removes exactly the files and folders the installer made, and nothing else.
;
; Silently: /S, with /AllUsers or /CurrentUser for the kind of installation (all users
; when the installer may, otherwise the current user), /COMPONENTS=vst3,standalone,presets
; for the parts (all when not given; none is refused) and /D=folder (last) for the
; Standalone's folder.

Unicode true
; A 64-bit installer: the plug-in is 64-bit only, and the installer sees the 64-bit
; folders and registry natively.
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
; The page and the switches /AllUsers and /CurrentUser choose for whom; an
; administrator is asked to elevate, anyone else installs for themselves.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "Tessary\The Brummel"
!define MULTIUSER_INSTALLMODE_FUNCTION InstallModeChosen
; The uninstaller finds its kind from where it was registered (un.onInit).
!define MULTIUSER_NOUNINSTALL

!include MUI2.nsh
!include LogicLib.nsh
!include x64.nsh
!include Sections.nsh
!include FileFunc.nsh
!include MultiUser.nsh

!define PRODUCT "The Brummel"
!define PUBLISHER "Tessary"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TheBrummel"
; Set for the kind of installation (SetFolders): the VST3 folder and the presets' folder.
Var Vst3Folder
Var PresetsFolder
!define VST3_FOLDER "$Vst3Folder"
!define PRESETS_FOLDER "$PresetsFolder"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PUBLISHER} - ${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey "LegalCopyright" "Copyright 2026 ${PUBLISHER}, GNU GPL version 3 or later"

!define MUI_ABORTWARNING
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${BITMAP}"

!define MUI_WELCOMEPAGE_TITLE "${PRODUCT} ${VERSION}"
!define MUI_WELCOMEPAGE_TEXT "This installs ${PRODUCT} ${VERSION} by ${PUBLISHER}: the VST3 plug-in that moves a sound nearer or farther, the same as an application of its own, and its factory presets.$\r$\n$\r$\nClose ${PRODUCT} and any program that uses the plug-in before you go on.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
; The GPL asks no one to accept it to use the program: the page informs, "Next" goes on.
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "The Brummel is free software: you may use it for any purpose. The licence sets the terms for sharing and changing it."
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!define MUI_PAGE_CUSTOMFUNCTION_SHOW ComponentsShow
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE ComponentsLeave
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_DIRECTORYPAGE_TEXT_TOP "The Standalone application, the documents and the uninstaller go into this folder. The VST3 plug-in always goes into $Vst3Folder, where every host looks for it."
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "${PRODUCT} ${VERSION} is installed"
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Run ${PRODUCT}"
!define MUI_FINISHPAGE_RUN_FUNCTION RunStandalone
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishShow
!insertmacro MUI_PAGE_FINISH

; The page names every place the uninstaller takes something from, not just the folder.
!define MUI_UNCONFIRMPAGE_TEXT_TOP "This removes what was installed of ${PRODUCT}: the VST3 plug-in in $Vst3Folder, the factory presets in $PresetsFolder, and the folder below. Presets of your own stay where they are."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; The uppermost folder of a path that does not exist yet ("" when the path exists): the
; installer notes it for each folder it makes, and the uninstaller removes the folders up
; to it (when empty), and none above.
!macro UppermostMissing path out
  StrCpy ${out} ""
  ${IfNot} ${FileExists} "${path}\*.*"
    StrCpy ${out} "${path}"
    ${Do}
      ${GetParent} "${out}" $R9
      ${If} $R9 == ""
      ${OrIf} ${FileExists} "$R9\*.*"
        ${Break}
      ${EndIf}
      StrCpy ${out} $R9
    ${Loop}
  ${EndIf}
!macroend

; A folder other programs share (and the folders above it) is noted in the uninstall key
; when this installer made it, so that the uninstaller removes it (when empty) only then.
!macro MakeSharedFolder folder value
  !insertmacro UppermostMissing "${folder}" $R8
  ${If} $R8 != ""
    CreateDirectory "${folder}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "${value}" "$R8"
  ${EndIf}
!macroend

!macro RemoveSharedFolder folder value
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "${value}"
  ${If} $0 != ""
    RMDir "${folder}"
    !insertmacro RemoveMadeFolders "${folder}" "$0"
  ${EndIf}
!macroend

; Removes, when empty, the folders above the install location up to the uppermost one
; the installer made (noted as MadeFolder), and none above that.
!macro RemoveMadeFolders location made
  StrLen $R1 "${made}\"
  StrCpy $R2 "${location}" $R1
  ${If} "${made}" != ""
  ${AndIf} $R2 == "${made}\"
    StrCpy $R3 "${location}"
    ${DoWhile} $R3 != "${made}"
      ${GetParent} "$R3" $R3
      ${IfThen} $R3 == "" ${|} ${Break} ${|}
      RMDir "$R3"
    ${Loop}
  ${EndIf}
!macroend

; The folders of the kind of installation the shell context stands for.
!macro SetFolders
  ${If} $MultiUser.InstallMode == "CurrentUser"
    StrCpy $Vst3Folder "$LOCALAPPDATA\Programs\Common\VST3"
    StrCpy $PresetsFolder "$DOCUMENTS\VST3 Presets"
  ${Else}
    StrCpy $Vst3Folder "$COMMONFILES64\VST3"
    ; $APPDATA is ProgramData once the shell context is "all".
    StrCpy $PresetsFolder "$APPDATA\VST3 Presets"
  ${EndIf}
!macroend

; The Standalone's files cannot be replaced or removed while it runs. It is found by its
; window: titled the product's name and of the framework's window class (JUCE_...), for
; an Explorer window on a folder of that name (the installation's, the presets') is
; titled so too. Silently, the installer gives up (exit code 3).
Var StandaloneWindow
Var WindowClass
!macro FindStandalone
  StrCpy $StandaloneWindow 0
  ${Do}
    FindWindow $StandaloneWindow "" "${PRODUCT}" 0 $StandaloneWindow
    ${If} $StandaloneWindow = 0
      ${Break}
    ${EndIf}
    System::Call 'user32::GetClassNameW(p $StandaloneWindow, w .s, i 256) i'
    Pop $WindowClass
    StrCpy $WindowClass $WindowClass 5
  ${LoopUntil} $WindowClass == "JUCE_"
!macroend

!macro RefuseWhileStandaloneRuns
  !insertmacro FindStandalone
  ${DoWhile} $StandaloneWindow <> 0
    MessageBox MB_ICONEXCLAMATION|MB_RETRYCANCEL "${PRODUCT} is running. Close it, then choose Retry." /SD IDCANCEL IDRETRY standalone_retry
    SetErrorLevel 3
    Quit
    standalone_retry:
    !insertmacro FindStandalone
  ${Loop}
!macroend

Function InstallModeChosen
  !insertmacro SetFolders
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
    StrCpy $INSTDIR $0
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
  ; Registered for the current user when that entry names this uninstaller's folder.
  SetShellVarContext current
  StrCpy $MultiUser.InstallMode "CurrentUser"
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != $INSTDIR
    SetShellVarContext all
    StrCpy $MultiUser.InstallMode "AllUsers"
  ${EndIf}
  !insertmacro SetFolders
  !insertmacro RefuseWhileStandaloneRuns
FunctionEnd

; An earlier installation is removed first, by its own uninstaller, so that no file of
; it outlives the new one.
Section "-Previous installation"
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\Uninstall.exe"
    DetailPrint "Removing the installed version first"
    ; _? runs it in place and waits for it; it cannot remove itself then.
    ReadRegStr $4 SHCTX "${UNINSTALL_KEY}" "MadeFolder"
    ExecWait '"$0\Uninstall.exe" /S _?=$0'
    Delete "$0\Uninstall.exe"
    RMDir "$0"
    !insertmacro RemoveMadeFolders "$0" "$4"
  ${EndIf}

  ; The uppermost folder of the install location that does not exist yet: the
  ; uninstaller removes the folders up to it (when empty), and no folder above.
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    StrCpy $1 "$INSTDIR"
    ${Do}
      ${GetParent} "$1" $2
      ${If} $2 == ""
      ${OrIf} ${FileExists} "$2\*.*"
        ${Break}
      ${EndIf}
      StrCpy $1 $2
    ${Loop}
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "MadeFolder" "$1"
  ${EndIf}
SectionEnd

Section "VST3 plug-in" SectionVst3
  !insertmacro MakeSharedFolder "${VST3_FOLDER}" "MadeVst3Folder"
  !include "${LISTS}\vst3-install.nsh"
  ; Explorer shows the bundle with its own icon (desktop.ini) once the folder is marked.
  SetFileAttributes "${VST3_FOLDER}\The Brummel.vst3\desktop.ini" HIDDEN|SYSTEM
  SetFileAttributes "${VST3_FOLDER}\The Brummel.vst3\PlugIn.ico" HIDDEN|SYSTEM
  SetFileAttributes "${VST3_FOLDER}\The Brummel.vst3" READONLY
SectionEnd

Section "Standalone application" SectionStandalone
  !include "${LISTS}\program-install.nsh"
  ; Started in its own folder; its icon is installed with the documents.
  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\The Brummel.exe" "" "$INSTDIR\The Brummel.ico" 0 \
    SW_SHOWNORMAL "" "Moves a sound nearer or farther"
SectionEnd

Section "Factory presets" SectionPresets
  !insertmacro MakeSharedFolder "${PRESETS_FOLDER}" "MadePresetsFolder"
  !include "${LISTS}\presets-install.nsh"
SectionEnd

Section "-Documents and uninstaller" SectionCommon
  SetOutPath "$INSTDIR"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\THIRD-PARTY.txt"
  File "/oname=The Brummel.ico" "${ICON}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "URLInfoAbout" "https://tessary.com/product/the-brummel/"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ; Unquoted: Windows' panel reads a quoted path as no icon.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\The Brummel.ico"

  ; In KiB, as Windows reads it: the parts installed and the uninstaller.
  StrCpy $1 0
  ${ForEach} $2 ${SectionVst3} ${SectionCommon} + 1
    ${If} ${SectionIsSelected} $2
      SectionGetSize $2 $3
      IntOp $1 $1 + $3
    ${EndIf}
  ${Next}
  FileOpen $4 "$INSTDIR\Uninstall.exe" r
  FileSeek $4 0 END $5
  FileClose $4
  IntOp $5 $5 / 1024
  IntOp $1 $1 + $5
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $1
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionVst3} "The plug-in for your DAW, into the VST3 folder."
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionStandalone} "The Brummel as an application of its own, with a Start-menu entry, and brummel-render for the command line."
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionPresets} "The factory presets as VST3 preset files."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Section "Uninstall"
  ; Windows removes no folder marked read-only.
  SetFileAttributes "${VST3_FOLDER}\The Brummel.vst3" NORMAL
  !include "${LISTS}\vst3-uninstall.nsh"
  RMDir "${VST3_FOLDER}\The Brummel.vst3"
  !insertmacro RemoveSharedFolder "${VST3_FOLDER}" "MadeVst3Folder"

  !include "${LISTS}\presets-uninstall.nsh"
  RMDir "${PRESETS_FOLDER}\Tessary\The Brummel"
  RMDir "${PRESETS_FOLDER}\Tessary"
  !insertmacro RemoveSharedFolder "${PRESETS_FOLDER}" "MadePresetsFolder"

  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  !include "${LISTS}\program-uninstall.nsh"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\THIRD-PARTY.txt"
  Delete "$INSTDIR\The Brummel.ico"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "MadeFolder"
  !insertmacro RemoveMadeFolders "$INSTDIR" "$0"

  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd

; Whether any part is chosen, as 1 or 0.
!macro AnyPartChosen out
  StrCpy ${out} 0
  ${If} ${SectionIsSelected} ${SectionVst3}
  ${OrIf} ${SectionIsSelected} ${SectionStandalone}
    StrCpy ${out} 1
  ${EndIf}
  ${If} ${SectionIsSelected} ${SectionPresets}
    StrCpy ${out} 1
  ${EndIf}
!macroend

; /COMPONENTS=vst3,standalone,presets chooses the parts of a silent installation.
!macro ChooseNamedPart list name section
  ${StrStr} $R7 ",${list}," ",${name},"
  ${If} $R7 == ""
    !insertmacro UnselectSection ${section}
  ${Else}
    !insertmacro SelectSection ${section}
  ${EndIf}
!macroend

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP|MB_OK "${PRODUCT} needs 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  !insertmacro MULTIUSER_INIT
  !insertmacro RefuseWhileStandaloneRuns

  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/COMPONENTS=" $R1
  ${IfNot} ${Errors}
    !insertmacro ChooseNamedPart $R1 vst3 ${SectionVst3}
    !insertmacro ChooseNamedPart $R1 standalone ${SectionStandalone}
    !insertmacro ChooseNamedPart $R1 presets ${SectionPresets}
  ${EndIf}
  !insertmacro AnyPartChosen $0
  ${If} $0 = 0
    MessageBox MB_ICONSTOP|MB_OK "No part of ${PRODUCT} is chosen: nothing to install. /COMPONENTS= takes vst3, standalone and presets." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
FunctionEnd

; Next stays off while no part is ticked, and the page cannot be left without one.
Function .onSelChange
  !insertmacro AnyPartChosen $0
  GetDlgItem $1 $HWNDPARENT 1
  EnableWindow $1 $0
FunctionEnd

Function ComponentsShow
  Call .onSelChange
FunctionEnd

Function ComponentsLeave
  !insertmacro AnyPartChosen $0
  ${If} $0 = 0
    MessageBox MB_ICONEXCLAMATION|MB_OK "Choose at least one part to install."
    Abort
  ${EndIf}
FunctionEnd

; Offered only when the Standalone was installed. Started through the shell, so that it
; runs as the user rather than with the installer's administrator rights.
Function FinishShow
  ${IfNot} ${SectionIsSelected} ${SectionStandalone}
    SendMessage $mui.FinishPage.Run ${BM_SETCHECK} ${BST_UNCHECKED} 0
    ShowWindow $mui.FinishPage.Run ${SW_HIDE}
  ${EndIf}
FunctionEnd

Function RunStandalone
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\The Brummel.exe"'
FunctionEnd
