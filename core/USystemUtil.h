#pragma once
// Facts about the system and the program.
#include <string>
#include <string_view>

std::string GetOSVersionText();
bool IsOS64Bit();
std::string GetOSArch();          // "x64" / "x86"
std::string GetAppArch();         // the architecture this program was built for
std::string GetAppVersionText();  // GetFileVersion of the executable + " (" + GetAppArch + ")"
// Full path of the running executable and its name without folder and extension.
std::string GetAppExeFile();
std::string GetAppExeName();
// ReadRegString("Software\Quenlark\" + GetAppExeName, "ExcelPath" / "AccessPath").
std::string GetExcelPath();
std::string GetAccessPath();
// "x64" when the file is a 64-bit executable (ELF or Windows PE), else "x86".
std::string GetExeArch(std::string_view fileName);
std::string GetExcelArch();
std::string GetAccessArch();
// "v%d.%d.%d build %d" of the file's version; for a file without version
// information the failure text "GetFileVersionInfo failed: (%d) %s".
std::string GetExeVersionText(std::string_view fileName);
std::string GetExcelVersion();
std::string GetAccessVersion();
// The user's application-data and documents folders (created when missing;
// empty when they cannot be named). No trailing "/".
std::string GetAppDataPath();
std::string GetMyDocumentsPath();
// GetAppDataPath + "/" + name + "/", created when missing; raises Exception
// "Cannot create \"<full path>\": <reason>" when it cannot be created.
std::string GetAppDataDir(std::string_view name);
std::string GetExceptionLogFile(std::string_view name);
double GetScreenScale();
void SetScreenScale(double scale);  // set by the UI at start-up
std::string GetSystemLanguage();
// Always "." (numbers in text are locale-free).
std::string GetDecimalSeparator();
