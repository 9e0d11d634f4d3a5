; The Windows installer of The Brummel, made by scripts/package-windows.sh, which passes
;   VERSION   the project's version, e.g. 1.0.0
;   STAGE     the folder of the .zip: the files to install
;   LISTS     the per-part lists of files to install and to remove, made from STAGE
;   OUTFILE   the installer to write
;   ICON      the product's icon (.ico)
; It installs the VST3 bundle into Common Files\VST3, the Standalone and the renderer into
; Program Files\Tessary\The Brummel (with a Start-menu entry), the presets into
; ProgramData\VST3 Presets, and registers the uninstaller with Windows. The uninstaller
; removes exactly the files and folders the installer made, and nothing else.

Unicode true
; A 64-bit installer: the plug-in is 64-bit only, and the installer sees the 64-bit
; folders and registry natively.
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include MUI2.nsh
!include LogicLib.nsh
!include x64.nsh
!include Sections.nsh
!include FileFunc.nsh

!define PRODUCT "The Brummel"
!define PUBLISHER "Tessary"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TheBrummel"
!define VST3_FOLDER "$COMMONFILES64\VST3"
; $APPDATA is ProgramData once the shell context is "all".
!define PRESETS_FOLDER "$APPDATA\VST3 Presets"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Tessary\The Brummel"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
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

!insertmacro MUI_PAGE_WELCOME
; The GPL asks no one to accept it to use the program: the page informs, "Next" goes on.
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "The Brummel is free software: you may use it for any purpose. The licence sets the terms for sharing and changing it."
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_DIRECTORYPAGE_TEXT_TOP "The Standalone application, the documents and the uninstaller go into this folder. The VST3 plug-in always goes into $COMMONFILES64\VST3, where every host looks for it."
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; A folder other programs share is noted in the uninstall key when this installer made
; it, so that the uninstaller removes it (when empty) only then.
!macro MakeSharedFolder folder value
  ${IfNot} ${FileExists} "${folder}\*.*"
    CreateDirectory "${folder}"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "${value}" 1
  ${EndIf}
!macroend

!macro RemoveSharedFolder folder value
  ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "${value}"
  ${If} $0 = 1
    RMDir "${folder}"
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

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP|MB_OK "${PRODUCT} needs 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

; An earlier installation is removed first, by its own uninstaller, so that no file of
; it outlives the new one.
Section "-Previous installation"
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\Uninstall.exe"
    DetailPrint "Removing the installed version first"
    ; _? runs it in place and waits for it; it cannot remove itself then.
    ReadRegStr $4 HKLM "${UNINSTALL_KEY}" "MadeFolder"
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
    WriteRegStr HKLM "${UNINSTALL_KEY}" "MadeFolder" "$1"
  ${EndIf}
SectionEnd

Section "VST3 plug-in" SectionVst3
  !insertmacro MakeSharedFolder "${VST3_FOLDER}" "MadeVst3Folder"
  !include "${LISTS}\vst3-install.nsh"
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
  File "${STAGE}\README.md"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\THIRD-PARTY.txt"
  File "/oname=The Brummel.ico" "${ICON}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "https://tessary.com/product/the-brummel/"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\The Brummel.ico"'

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
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $1
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionVst3} "The plug-in for your DAW, into $COMMONFILES64\VST3."
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionStandalone} "The Brummel as an application of its own, with a Start-menu entry, and brummel-render for the command line."
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionPresets} "The factory presets as VST3 preset files, for every user."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Section "Uninstall"
  !include "${LISTS}\vst3-uninstall.nsh"
  RMDir "${VST3_FOLDER}\The Brummel.vst3"
  !insertmacro RemoveSharedFolder "${VST3_FOLDER}" "MadeVst3Folder"

  !include "${LISTS}\presets-uninstall.nsh"
  RMDir "${PRESETS_FOLDER}\Tessary\The Brummel"
  RMDir "${PRESETS_FOLDER}\Tessary"
  !insertmacro RemoveSharedFolder "${PRESETS_FOLDER}" "MadePresetsFolder"

  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  !include "${LISTS}\program-uninstall.nsh"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\THIRD-PARTY.txt"
  Delete "$INSTDIR\The Brummel.ico"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "MadeFolder"
  !insertmacro RemoveMadeFolders "$INSTDIR" "$0"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
