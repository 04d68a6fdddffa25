@echo off
rem Kalibagi - Laporan: writes the teacher's report of the pupils' records and opens it in the
rem browser. In a portable copy (portable.txt in this folder) the records and the report are in
rem this folder; otherwise in %APPDATA%\Kalibagi, where the program keeps them.
setlocal
set "here=%~dp0"
set "folder=%APPDATA%\Kalibagi"
if exist "%here%portable.txt" set "folder=%here:~0,-1%"
if not exist "%folder%\" mkdir "%folder%"
"%here%kalibagi-laporan.exe" --open -o "%folder%\laporan.html"
if errorlevel 1 pause
