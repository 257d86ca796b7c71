; The Windows installer of kl8-export (NSIS 3, Unicode), built by scripts/package-windows-installer:
;   makensis -DVERSION=1.0.0 -DSTAGE=DIR -DICON=FILE -DOUTFILE=FILE packaging/kl8-export.nsi
; STAGE holds what is installed: kl8-export.exe, kl8-export.com, kl8-export.installed (the
; marker that makes the program keep its record file in %LOCALAPPDATA%\kl8-export, see
; record/record_home.h) and locale\zh_CN\LC_MESSAGES\kl8-export.mo.
;
; Per user, without administrator rights: into %LOCALAPPDATA%\Programs\kl8-export, a shortcut in
; the user's Start menu, the uninstaller registered under HKCU. Optionally (a page, off by
; default; /DAILY=1 or /DAILY=0 on the command line, which a silent install (/S) needs) a task of
; the Task Scheduler, kl8-export-update, runs "<folder>\kl8-export.exe" -q every day at 00:30
; Beijing time.
; The uninstaller removes what the installer put in place and nothing else: the record file
; (%LOCALAPPDATA%\kl8-export) and the settings (%APPDATA%\kl8-export) stay.

!ifndef VERSION | STAGE | ICON | OUTFILE
!error "define VERSION, STAGE, ICON and OUTFILE (scripts/package-windows-installer does)"
!endif

Unicode true
; The program is 64-bit: so is its installer, which also runs where Wine has no 32-bit side.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!define PRODUCT "kl8-export"
!define DISPLAY_NAME "北京快乐8 彩票数据"
!define PUBLISHER "kl8-export developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\kl8-export"
!define TASK_NAME "kl8-export-update"

!include "MUI2.nsh"
!include "nsDialogs.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

Name "${DISPLAY_NAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; A new version goes where the last one is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "${DISPLAY_NAME}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "FileDescription" "${DISPLAY_NAME} ${VERSION} 安装程序"
VIAddVersionKey /LANG=2052 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\kl8-export.exe"
!define MUI_FINISHPAGE_RUN_TEXT "打开 ${DISPLAY_NAME}"

; "1" when the daily task is to be (or is) registered, else "0".
Var DailyUpdate
Var DailyCheckBox

!insertmacro MUI_PAGE_DIRECTORY
Page custom DailyPage DailyPageLeave
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "SimpChinese"

; The daily option: off, unless the installed version had it (a new version keeps the choice);
; /DAILY=1 or /DAILY=0 decides for a silent install. Another value is refused (exit code 2).
Function .onInit
    StrCpy $DailyUpdate 0
    ReadRegDWORD $0 HKCU "${UNINSTALL_KEY}" "DailyUpdate"
    ${If} $0 == 1
        StrCpy $DailyUpdate 1
    ${EndIf}
    ${GetParameters} $1
    ClearErrors
    ${GetOptions} $1 "/DAILY=" $2
    ${IfNot} ${Errors}
        ${If} $2 == 1
            StrCpy $DailyUpdate 1
        ${ElseIf} $2 == 0
            StrCpy $DailyUpdate 0
        ${Else}
            MessageBox MB_OK|MB_ICONSTOP "/DAILY= 只能是 1（每天更新）或 0（不更新），不能是“$2”。" /SD IDOK
            SetErrorLevel 2
            Quit
        ${EndIf}
    ${EndIf}
FunctionEnd

Function DailyPage
    !insertmacro MUI_HEADER_TEXT "每天更新" "让 Windows 每天自动下载新的开奖数据。"
    nsDialogs::Create 1018
    Pop $0
    ${If} $0 == error
        Abort
    ${EndIf}
    ${NSD_CreateLabel} 0 0 100% 60u "勾选后，安装程序在“任务计划程序”里建立任务 ${TASK_NAME}：每天北京时间 0:30 运行$\r$\n  $\"$INSTDIR\kl8-export.exe$\" -q$\r$\n把记录文件（$LOCALAPPDATA\${PRODUCT}\彩票信息.txt）从它的最后一天更新到明天，不打开窗口。那时电脑没开机的话，开机后补上。卸载时删除这个任务。"
    Pop $0
    ${NSD_CreateCheckBox} 0 70u 100% 12u "每天自动更新记录文件"
    Pop $DailyCheckBox
    ${If} $DailyUpdate == 1
        ${NSD_Check} $DailyCheckBox
    ${EndIf}
    nsDialogs::Show
FunctionEnd

Function DailyPageLeave
    ${NSD_GetState} $DailyCheckBox $0
    ${If} $0 == ${BST_CHECKED}
        StrCpy $DailyUpdate 1
    ${Else}
        StrCpy $DailyUpdate 0
    ${EndIf}
FunctionEnd

; $R0 with "&" written as "&amp;", for the task's XML (a folder name may hold "&"; "<", ">"
; and '"' cannot be in one).
Function XmlEscape
    Push $R1
    Push $R2
    Push $R3
    StrCpy $R1 ""
    StrCpy $R2 0
    ${Do}
        StrCpy $R3 $R0 1 $R2
        ${If} $R3 == ""
            ${ExitDo}
        ${ElseIf} $R3 == "&"
            StrCpy $R1 "$R1&amp;"
        ${Else}
            StrCpy $R1 "$R1$R3"
        ${EndIf}
        IntOp $R2 $R2 + 1
    ${Loop}
    StrCpy $R0 $R1
    Pop $R3
    Pop $R2
    Pop $R1
FunctionEnd

; Registers the daily task from an XML definition (UTF-16 with its byte order mark, as schtasks
; reads it): a calendar trigger at 00:30 Beijing time each day (the start's UTC offset makes it
; so whatever the computer's time zone: draws run until about 23:55 Beijing time, and the site's
; days are Beijing's), run late when the computer was off then
; (StartWhenAvailable), as the user who installed, without raised rights. The command is
; "$INSTDIR\kl8-export.exe" -q: the window's program runs the command line when given
; arguments, without a console window; it updates the record file from its last day to
; tomorrow. The definition stays in the program's folder (kl8-export-update.xml), for
; "schtasks /Create /TN kl8-export-update /XML kl8-export-update.xml" after the task was deleted
; by hand. Leaves the error flag set when schtasks fails.
Function RegisterDailyTask
    StrCpy $R0 "$INSTDIR\kl8-export.exe"
    Call XmlEscape
    StrCpy $9 "$INSTDIR\${TASK_NAME}.xml"
    ClearErrors
    FileOpen $8 $9 w
    FileWriteWord $8 0xFEFF
    FileWriteUTF16LE $8 '<?xml version="1.0" encoding="UTF-16"?>$\r$\n'
    FileWriteUTF16LE $8 '<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">$\r$\n'
    FileWriteUTF16LE $8 '  <RegistrationInfo>$\r$\n'
    FileWriteUTF16LE $8 '    <Description>${PRODUCT}: 每天把新的开奖数据加到记录文件里</Description>$\r$\n'
    FileWriteUTF16LE $8 '  </RegistrationInfo>$\r$\n'
    FileWriteUTF16LE $8 '  <Triggers>$\r$\n'
    FileWriteUTF16LE $8 '    <CalendarTrigger>$\r$\n'
    FileWriteUTF16LE $8 '      <StartBoundary>2010-09-03T00:30:00+08:00</StartBoundary>$\r$\n'
    FileWriteUTF16LE $8 '      <Enabled>true</Enabled>$\r$\n'
    FileWriteUTF16LE $8 '      <ScheduleByDay>$\r$\n'
    FileWriteUTF16LE $8 '        <DaysInterval>1</DaysInterval>$\r$\n'
    FileWriteUTF16LE $8 '      </ScheduleByDay>$\r$\n'
    FileWriteUTF16LE $8 '    </CalendarTrigger>$\r$\n'
    FileWriteUTF16LE $8 '  </Triggers>$\r$\n'
    FileWriteUTF16LE $8 '  <Principals>$\r$\n'
    FileWriteUTF16LE $8 '    <Principal id="Author">$\r$\n'
    FileWriteUTF16LE $8 '      <LogonType>InteractiveToken</LogonType>$\r$\n'
    FileWriteUTF16LE $8 '      <RunLevel>LeastPrivilege</RunLevel>$\r$\n'
    FileWriteUTF16LE $8 '    </Principal>$\r$\n'
    FileWriteUTF16LE $8 '  </Principals>$\r$\n'
    FileWriteUTF16LE $8 '  <Settings>$\r$\n'
    FileWriteUTF16LE $8 '    <StartWhenAvailable>true</StartWhenAvailable>$\r$\n'
    FileWriteUTF16LE $8 '    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>$\r$\n'
    FileWriteUTF16LE $8 '    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>$\r$\n'
    FileWriteUTF16LE $8 '    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>$\r$\n'
    FileWriteUTF16LE $8 '    <Enabled>true</Enabled>$\r$\n'
    FileWriteUTF16LE $8 '  </Settings>$\r$\n'
    FileWriteUTF16LE $8 '  <Actions Context="Author">$\r$\n'
    FileWriteUTF16LE $8 '    <Exec>$\r$\n'
    FileWriteUTF16LE $8 '      <Command>"$R0"</Command>$\r$\n'
    FileWriteUTF16LE $8 '      <Arguments>-q</Arguments>$\r$\n'
    FileWriteUTF16LE $8 '    </Exec>$\r$\n'
    FileWriteUTF16LE $8 '  </Actions>$\r$\n'
    FileWriteUTF16LE $8 '</Task>$\r$\n'
    FileClose $8
    ${If} ${Errors}
        Return
    ${EndIf}
    nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Create /F /TN ${TASK_NAME} /XML "$9"'
    Pop $0
    ${If} $0 != 0
        SetErrors
    ${EndIf}
FunctionEnd

Section
    SetOutPath "$INSTDIR"
    File "${STAGE}\kl8-export.exe"
    File "${STAGE}\kl8-export.com"
    File "${STAGE}\kl8-export.installed"
    SetOutPath "$INSTDIR\locale\zh_CN\LC_MESSAGES"
    File "${STAGE}\locale\zh_CN\LC_MESSAGES\kl8-export.mo"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateShortcut "$SMPROGRAMS\${DISPLAY_NAME}.lnk" "$INSTDIR\kl8-export.exe" "" \
        "$INSTDIR\kl8-export.exe" 0 SW_SHOWNORMAL "" "${DISPLAY_NAME}"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${DISPLAY_NAME}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kl8-export.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    IntFmt $0 "0x%08X" $0
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"

    ; Unchecked on an update: a task of the last version goes.
    ${If} $DailyUpdate == 1
        Call RegisterDailyTask
        ${If} ${Errors}
            Delete "$INSTDIR\${TASK_NAME}.xml"
            MessageBox MB_OK|MB_ICONEXCLAMATION "没能在任务计划程序里建立每天更新的任务 ${TASK_NAME}。程序已经装好，可以手动打开它更新。" /SD IDOK
            StrCpy $DailyUpdate 0
        ${EndIf}
    ${Else}
        nsExec::Exec '"$SYSDIR\schtasks.exe" /Delete /TN ${TASK_NAME} /F'
        Pop $0
        Delete "$INSTDIR\${TASK_NAME}.xml"
    ${EndIf}
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "DailyUpdate" $DailyUpdate
SectionEnd

; Removes only what the installer wrote, never the whole folder (the user may have chosen one
; that holds other files): the record file and the settings live elsewhere and stay.
Section "Uninstall"
    nsExec::Exec '"$SYSDIR\schtasks.exe" /Delete /TN ${TASK_NAME} /F'
    Pop $0
    Delete "$SMPROGRAMS\${DISPLAY_NAME}.lnk"
    Delete "$INSTDIR\kl8-export.exe"
    Delete "$INSTDIR\kl8-export.com"
    Delete "$INSTDIR\kl8-export.installed"
    Delete "$INSTDIR\${TASK_NAME}.xml"
    Delete "$INSTDIR\locale\zh_CN\LC_MESSAGES\kl8-export.mo"
    RMDir "$INSTDIR\locale\zh_CN\LC_MESSAGES"
    RMDir "$INSTDIR\locale\zh_CN"
    RMDir "$INSTDIR\locale"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ; Last, so that the folder's going says the uninstall is over.
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
SectionEnd
