; The per-user installer of Plotnix Retro 2006 (64-bit, no administrator rights): the program
; under %LOCALAPPDATA%\Programs, a Start-menu shortcut, an uninstall entry of the current user,
; and the community's config.json, when one lies beside the installer, in %APPDATA%\Plotnix.
; Installing over an older version upgrades it in place. The uninstaller removes the program,
; the shortcut and the entry, and keeps %APPDATA%\Plotnix, where the user's settings live.
;
; makensis -DVERSION=0.1.0 -DEXE=plotnix.exe -DREADME=CZYTAJ.txt -DICON=plotnix.ico
;          -DPRODUCT=... -DPUBLISHER=... -DDESCRIPTION=... -DOUTFILE=setup.exe installer.nsi

!macro Require name
  !ifndef ${name}
    !error "${name} is not defined"
  !endif
!macroend
!insertmacro Require VERSION
!insertmacro Require EXE
!insertmacro Require README
!insertmacro Require ICON
!insertmacro Require PRODUCT
!insertmacro Require PUBLISHER
!insertmacro Require DESCRIPTION
!insertmacro Require OUTFILE

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
; An upgrade goes where the last installation went.
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

!include "MUI2.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "Ten kreator zainstaluje ${PRODUCT} ${VERSION} dla bieżącego użytkownika – bez uprawnień administratora.$\r$\n$\r$\nJeśli obok instalatora leży plik config.json od administratora Twojej społeczności, zostanie skopiowany do %APPDATA%\Plotnix. Możesz go też położyć tam później.$\r$\n$\r$\nKliknij Dalej, aby kontynuować."
!define MUI_FINISHPAGE_RUN "$INSTDIR\plotnix.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Uruchom ${PRODUCT}"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Polish"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_POLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_POLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_POLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_POLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_POLISH} "FileDescription" "Instalator: ${DESCRIPTION}"
VIAddVersionKey /LANG=${LANG_POLISH} "LegalCopyright" "${PUBLISHER}"

Section "${PRODUCT}"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  ; A running copy (the launcher keeps serving after its window is closed) cannot be written
  ; over, but it can be renamed: the new version is in place for the next start, and the old
  ; file goes as soon as nothing runs it.
  Delete "$INSTDIR\plotnix.old.exe"
  IfFileExists "$INSTDIR\plotnix.exe" 0 +2
    Rename "$INSTDIR\plotnix.exe" "$INSTDIR\plotnix.old.exe"
  File "/oname=plotnix.exe" "${EXE}"
  Delete "$INSTDIR\plotnix.old.exe"
  File "/oname=CZYTAJ.txt" "${README}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\plotnix.exe" "" "$INSTDIR\plotnix.exe" 0 SW_SHOWNORMAL "" "${DESCRIPTION}"

  ; The community's settings, when given: they replace older ones, and are kept otherwise.
  IfFileExists "$EXEDIR\config.json" 0 no_settings
    CreateDirectory "$APPDATA\Plotnix"
    CopyFiles /SILENT "$EXEDIR\config.json" "$APPDATA\Plotnix\config.json"
    DetailPrint "Skopiowano ustawienia społeczności do $APPDATA\Plotnix\config.json"
  no_settings:

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\plotnix.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KiB: the program, the uninstaller and the note.
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" 2200
SectionEnd

; Only the files the installer put there: the folder goes only when nothing else is left in it,
; and %APPDATA%\Plotnix stays.
Section "Uninstall"
  SetShellVarContext current
  Delete "$INSTDIR\plotnix.exe"
  Delete "$INSTDIR\plotnix.old.exe"
  Delete "$INSTDIR\CZYTAJ.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
