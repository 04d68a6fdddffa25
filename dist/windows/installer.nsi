; The Kalibagi installer (NSIS; scripts/build-windows runs makensis with the defines below).
;   VERSION   the program's version (1.0.0)
;   STAGE     the folder of the files to install (the programs, the data files, README.txt,
;             the guide panduan.html and the example class list murid-contoh.txt)
;   ICON      the program's .ico
;   OUTFILE   the installer to write
; Per user by default: into %LOCALAPPDATA%\Programs\Kalibagi, with no administrator needed. A
; Start menu entry, an optional desktop shortcut and an uninstaller that removes the program
; and leaves the settings and records in %APPDATA%\Kalibagi. /S installs and uninstalls
; silently; /D=FOLDER (last on the command line) installs elsewhere.
; A 64-bit installer for the 64-bit program (it also runs under Wine without its 32-bit part).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "MUI2.nsh"

!define APP "Kalibagi"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"

Name "${APP}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP}"
InstallDirRegKey HKCU "Software\${APP}" "InstallDir"
BrandingText "${APP} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${APP}"
VIAddVersionKey /LANG=1033 "FileDescription" "${APP} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "The Kalibagi developers"
VIAddVersionKey /LANG=1033 "LegalCopyright" "The Kalibagi developers"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\kalibagi.exe"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The pages in the language of Windows: Indonesian, else English.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Indonesian"

LangString NameProgram ${LANG_INDONESIAN} "Kalibagi (wajib)"
LangString NameProgram ${LANG_ENGLISH} "Kalibagi (required)"
LangString NameDesktop ${LANG_INDONESIAN} "Pintasan di desktop"
LangString NameDesktop ${LANG_ENGLISH} "Desktop shortcut"
LangString NameReport ${LANG_INDONESIAN} "Kalibagi - Laporan"
LangString NameReport ${LANG_ENGLISH} "Kalibagi - Report"

Section "!$(NameProgram)" SecProgram
  SectionIn RO
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${STAGE}\kalibagi.exe"
  File "${STAGE}\kalibagi-headless.exe"
  File "${STAGE}\kalibagi-laporan.exe"
  File "${STAGE}\BAHAMS.FNT"
  File "${STAGE}\ARIAL.FNT"
  File "${STAGE}\L1.BTM"
  File "${STAGE}\L2.BTM"
  File "${STAGE}\L3.BTM"
  File "${STAGE}\L4.BTM"
  File "${STAGE}\M1.MUS"
  File "${STAGE}\M2.MUS"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSES.txt"
  File "${STAGE}\panduan.html"
  File "${STAGE}\murid-contoh.txt"
  ; An installed copy keeps its settings in %APPDATA%\Kalibagi, never beside itself.
  Delete "$INSTDIR\portable.txt"
  CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\kalibagi.exe" "" "$INSTDIR\kalibagi.exe" 0
  ; The report of the records in %APPDATA%\Kalibagi, written there and opened in the browser.
  CreateShortcut "$SMPROGRAMS\$(NameReport).lnk" "$INSTDIR\kalibagi-laporan.exe" \
      '--open -o "$APPDATA\${APP}\laporan.html"' "$INSTDIR\kalibagi.exe" 0 SW_SHOWMINIMIZED
  ; The guide for teachers and parents.
  CreateShortcut "$SMPROGRAMS\${APP} - Panduan.lnk" "$INSTDIR\panduan.html"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "Software\${APP}" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The Kalibagi developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kalibagi.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section /o "$(NameDesktop)" SecDesktop
  SetShellVarContext current
  CreateShortcut "$DESKTOP\${APP}.lnk" "$INSTDIR\kalibagi.exe" "" "$INSTDIR\kalibagi.exe" 0
SectionEnd

; The program and its shortcuts go; %APPDATA%\Kalibagi (CONFIG.INI, the records) stays.
Section "Uninstall"
  SetShellVarContext current
  Delete "$INSTDIR\kalibagi.exe"
  Delete "$INSTDIR\kalibagi-headless.exe"
  Delete "$INSTDIR\kalibagi-laporan.exe"
  Delete "$INSTDIR\BAHAMS.FNT"
  Delete "$INSTDIR\ARIAL.FNT"
  Delete "$INSTDIR\L1.BTM"
  Delete "$INSTDIR\L2.BTM"
  Delete "$INSTDIR\L3.BTM"
  Delete "$INSTDIR\L4.BTM"
  Delete "$INSTDIR\M1.MUS"
  Delete "$INSTDIR\M2.MUS"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSES.txt"
  Delete "$INSTDIR\panduan.html"
  Delete "$INSTDIR\murid-contoh.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${APP}.lnk"
  Delete "$SMPROGRAMS\Kalibagi - Laporan.lnk"
  Delete "$SMPROGRAMS\Kalibagi - Report.lnk"
  Delete "$SMPROGRAMS\${APP} - Panduan.lnk"
  Delete "$DESKTOP\${APP}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\${APP}"
SectionEnd
