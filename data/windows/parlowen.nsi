; The Windows installer, made by tools/package-windows, which passes:
;   VERSION  the program's version
;   LISTS    a folder with install_files.nsh, uninstall_files.nsh and extensions.nsh (the files to
;            install and remove, and a line "${PARLOWEN_EXTENSION} .ext" per accepted extension)
;   OUTFILE  the installer to write
;
; It installs for the current user only: no administrator rights, nothing outside the user's own
; folders and HKEY_CURRENT_USER. Run with /S it installs silently; its uninstaller does the same.
;
; Sections: settings, pages, "Open with", install, uninstall.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel user

!include MUI2.nsh
!include LogicLib.nsh

; --- settings -------------------------------------------------------------------------------------
!define APP_NAME "Parlowen"
!define PROG_ID "Parlowen.Media"
!define CLASSES "Software\Classes"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Parlowen"

Name "${APP_NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Parlowen"
; A later installer finds the folder the user chose the first time.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${APP_NAME} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${APP_NAME}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${APP_NAME} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "The ${APP_NAME} developers"

; --- pages ----------------------------------------------------------------------------------------
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\parlowen.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${APP_NAME}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The program is 64-bit: its keys belong in the 64-bit view of the registry.
Function .onInit
    SetShellVarContext current
    SetRegView 64
FunctionEnd

Function un.onInit
    SetShellVarContext current
    SetRegView 64
FunctionEnd

; --- "Open with" ----------------------------------------------------------------------------------
; Each extension lists the program among those that can open it, and the program lists the
; extension among those it supports. The extension's own default value, its default program, is
; never written.
!macro PARLOWEN_ADD_EXTENSION extension
    WriteRegStr HKCU "${CLASSES}\${extension}\OpenWithProgids" "${PROG_ID}" ""
    WriteRegStr HKCU "${CLASSES}\Applications\parlowen.exe\SupportedTypes" "${extension}" ""
!macroend

!macro PARLOWEN_REMOVE_EXTENSION extension
    DeleteRegValue HKCU "${CLASSES}\${extension}\OpenWithProgids" "${PROG_ID}"
    ; The keys go only when nothing else is left in them: another program's entries stay.
    DeleteRegKey /ifempty /ifnovalues HKCU "${CLASSES}\${extension}\OpenWithProgids\"
    DeleteRegKey /ifempty /ifnovalues HKCU "${CLASSES}\${extension}\"
!macroend

; --- install --------------------------------------------------------------------------------------
Section "Install"
    !include "${LISTS}\install_files.nsh"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateShortCut "$SMPROGRAMS\${APP_NAME}.lnk" "$INSTDIR\parlowen.exe" "" "$INSTDIR\parlowen.exe" 0

    ; The program as an "Open with" choice, opening each file it is given.
    WriteRegStr HKCU "${CLASSES}\${PROG_ID}" "" "Recording or video"
    WriteRegStr HKCU "${CLASSES}\${PROG_ID}\DefaultIcon" "" '"$INSTDIR\parlowen.exe",0'
    WriteRegStr HKCU "${CLASSES}\${PROG_ID}\shell\open" "FriendlyAppName" "${APP_NAME}"
    WriteRegStr HKCU "${CLASSES}\${PROG_ID}\shell\open\command" "" '"$INSTDIR\parlowen.exe" "%1"'
    WriteRegStr HKCU "${CLASSES}\Applications\parlowen.exe" "FriendlyAppName" "${APP_NAME}"
    WriteRegStr HKCU "${CLASSES}\Applications\parlowen.exe\shell\open\command" "" '"$INSTDIR\parlowen.exe" "%1"'
    !define PARLOWEN_EXTENSION "!insertmacro PARLOWEN_ADD_EXTENSION"
    !include "${LISTS}\extensions.nsh"
    !undef PARLOWEN_EXTENSION

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\parlowen.exe",0'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The ${APP_NAME} developers"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

    ; Explorer rereads the associations.
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

; --- uninstall ------------------------------------------------------------------------------------
; The settings and the downloaded speech models live in the user's data folder, not here, and stay.
Section "Uninstall"
    Delete "$SMPROGRAMS\${APP_NAME}.lnk"

    !define PARLOWEN_EXTENSION "!insertmacro PARLOWEN_REMOVE_EXTENSION"
    !include "${LISTS}\extensions.nsh"
    !undef PARLOWEN_EXTENSION
    DeleteRegKey HKCU "${CLASSES}\Applications\parlowen.exe"
    DeleteRegKey HKCU "${CLASSES}\${PROG_ID}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"

    !include "${LISTS}\uninstall_files.nsh"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"

    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
