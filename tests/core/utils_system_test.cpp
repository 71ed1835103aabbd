// Versions, system facts, registry helpers and classes created by name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "TestSupport.h"
#include "core/UDebugHelper.h"
#include "core/URegUtil.h"
#include "core/URttiUtil.h"
#include "core/USystemUtil.h"
#include "core/UVersionUtil.h"

namespace {

// Points the registry and the known folders at a temporary home.
class TFakeHome {
 public:
  // The old values must be saved before the first setenv, or the destructor would restore the
  // temporary paths. The folders themselves are not created here; only the variables are set.
  TFakeHome() {
    Save("XDG_CONFIG_HOME");
    Save("XDG_DATA_HOME");
    Save("XDG_DOCUMENTS_DIR");
    setenv("XDG_CONFIG_HOME", (Dir / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (Dir / "data").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (Dir / "docs").c_str(), 1);
  }
  // Save notes a missing variable as an empty string, so an empty value is unset here instead of
  // being set to nothing. This body runs before Dir is destroyed, so the variables stop pointing
  // at the folder first.
  ~TFakeHome() {
    for (auto& [name, value] : Saved) {
      if (value.empty()) unsetenv(name.c_str());
      else setenv(name.c_str(), value.c_str(), 1);
    }
  }
  testsupport::TempDir Dir;

 private:
  void Save(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    Saved.emplace_back(name, v ? v : "");
  }
  std::vector<std::pair<std::string, std::string>> Saved;
};

// TCircle derives from TShape and TOther does not, which gives the cast test one class that fits
// and one that must be refused.
class TShape : public TObject {};
class TCircle : public TShape {};
class TOther : public TObject {};

}  // namespace

TEST(VersionUtil, SplitsAtTheDots) {
  struct Case {
    std::string text;
    std::array<std::string, 4> parts;
    std::string majorMinor;
  };
  // Parts that are missing or empty become "x", so the result has four entries whatever the text:
  // "10.2" fills two of them, and ".5" has an empty first part.
  const std::vector<Case> cases = {
      {"3.12.0.5", {"3", "12", "0", "5"}, "3.12"},
      {"10.2.0.5", {"10", "2", "0", "5"}, "10.2"},
      {"2.4.0.123", {"2", "4", "0", "123"}, "2.4"},
      {"x.x.x.x", {"x", "x", "x", "x"}, "x.x"},
      {"10.2", {"10", "2", "x", "x"}, "10.2"},
      {"", {"x", "x", "x", "x"}, "x.x"},
      {".5", {"x", "5", "x", "x"}, "x.5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitVersion(c.text), c.parts) << c.text;
    EXPECT_EQ(MajorMinorOf(c.text), c.majorMinor) << c.text;
  }
  std::string rest = "3.12.0.5";
  // The call takes the first part off its argument together with the dot, so repeated calls walk
  // through a version from left to right.
  EXPECT_EQ(ExtractVersionPart(rest), "3");
  EXPECT_EQ(rest, "12.0.5");
}

TEST(VersionUtil, FileVersions) {
  testsupport::TempDir dir;
  std::string plain = (dir / "plain.bin").string();
  testsupport::WriteFile(plain, "no version here");
  EXPECT_EQ(GetFileVersion(plain), "x.x.x.x");
  EXPECT_EQ(GetMajorMinorVersion(plain), "x.x");
  std::string own = GetFileVersion(GetAppExeFile());
  EXPECT_NE(own, "x.x.x.x");
  // Only the first part is compared with the build's version, with "x" standing in when that
  // version text is empty.
  EXPECT_EQ(SplitVersion(own)[0], BRINDLECAST_VERSION[0] == '\0' ? "x" : SplitVersion(BRINDLECAST_VERSION)[0]);
  EXPECT_EQ(GetExeVersionText(GetAppExeFile()).substr(0, 1), "v");
  // Searching backwards from position 0 can match only at the start, so this checks a prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(GetExeVersionText(plain).rfind("GetFileVersionInfo failed: (", 0), 0u);
}

TEST(SystemUtil, Facts) {
  EXPECT_FALSE(GetOSVersionText().empty());
  EXPECT_EQ(GetOSArch(), IsOS64Bit() ? "x64" : "x86");
  EXPECT_EQ(GetAppArch(), sizeof(void*) == 8 ? "x64" : "x86");
  EXPECT_EQ(GetAppVersionText(), GetFileVersion(GetAppExeFile()) + " (" + GetAppArch() + ")");
  // This name is that of the test program itself and has to change together with it. The registry
  // test below also uses it in its key.
  EXPECT_EQ(GetAppExeName(), "core_utils_system_test");
  EXPECT_EQ(GetExeArch(GetAppExeFile()), sizeof(void*) == 8 ? "x64" : "x86");
  // A file that cannot be opened raises no error but counts as "x86".
  EXPECT_EQ(GetExeArch("/no/such/file"), "x86");
  EXPECT_EQ(GetDecimalSeparator(), ".");
  EXPECT_DOUBLE_EQ(GetScreenScale(), 1.0);
  EXPECT_FALSE(GetSystemLanguage().empty());
}

TEST(SystemUtil, ExeArchOfWindowsExecutables) {
  testsupport::TempDir dir;
  // Builds just enough of a Windows executable for the check. Byte 60 holds the offset of the PE
  // header, 0x40, where the signature "PE" and two zero bytes stand. The machine number follows at
  // 0x44 with its low byte first, so 0x8664 is stored as 64 86.
  auto pe = [](unsigned machine) {
    std::string bytes(0x48, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[60] = 0x40;
    bytes[0x40] = 'P';
    bytes[0x41] = 'E';
    bytes[0x44] = char(machine & 0xFF);
    bytes[0x45] = char(machine >> 8);
    return bytes;
  };
  testsupport::WriteFile(dir / "x64.exe", pe(0x8664));
  testsupport::WriteFile(dir / "x86.exe", pe(0x014C));
  EXPECT_EQ(GetExeArch((dir / "x64.exe").string()), "x64");
  EXPECT_EQ(GetExeArch((dir / "x86.exe").string()), "x86");
}

TEST(SystemUtil, Folders) {
  TFakeHome home;
  std::string appData = GetAppDataPath();
  EXPECT_EQ(appData, (home.Dir / "data").string());
  // TFakeHome only named this folder, so its existence shows that asking for the path creates it.
  EXPECT_TRUE(std::filesystem::is_directory(appData));
  EXPECT_EQ(GetMyDocumentsPath(), (home.Dir / "docs").string());
  std::string dataDir = GetAppDataDir("Brindlecast");
  // The result ends with a slash, and the log file's path below is formed by appending a bare file
  // name to it.
  EXPECT_EQ(dataDir, appData + "/Brindlecast/");
  EXPECT_TRUE(std::filesystem::is_directory(dataDir));
  EXPECT_EQ(GetExceptionLogFile("Brindlecast"), dataDir + "exception.log");

  // A folder that cannot be created.
  testsupport::WriteFile(home.Dir / "blocked", "a file, not a folder");
  // The data home is now a regular file, so no folder can be made beneath it. The destructor of
  // home still restores the right value, because it was saved before any change.
  setenv("XDG_DATA_HOME", (home.Dir / "blocked").c_str(), 1);
  try {
    GetAppDataDir("Brindlecast");
    FAIL() << "no error";
  } catch (const Exception& e) {
    const std::string blocked = (home.Dir / "blocked").string();
    EXPECT_EQ(e.Message(), "Cannot create \"" + blocked + "/Brindlecast\": \"" + blocked +
                               "\" is no folder that can be created");
  }
  // A folder whose parent exists but refuses a new entry.
  const auto locked = home.Dir / "locked";
  std::filesystem::create_directories(locked);
  // Without the write right the owner can enter and list the folder but not add to it. The access
  // check below decides whether the system really enforces that for this user.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  setenv("XDG_DATA_HOME", locked.c_str(), 1);
  if (::access(locked.c_str(), W_OK) != 0) {  // (root may write anywhere)
    try {
      GetAppDataDir("Brindlecast");
      FAIL() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message().rfind("Cannot create \"" + (locked / "Brindlecast").string() + "\": ", 0), 0u)
          << e.Message();
    }
  }
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

TEST(RegistryUtil, ReadCreatesMissingValues) {
  TFakeHome home;
  const std::string key = "Software\\Quenlark\\core_utils_system_test";
  // Reading a missing value returns an empty text and also creates the key and the value, which
  // the read-only open below depends on.
  EXPECT_EQ(ReadRegString(key, "ExcelPath"), "");
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKeyReadOnly(key));
  EXPECT_TRUE(registry.ValueExists("ExcelPath"));  // left behind, empty
  WriteRegString(key, "ExcelPath", "/opt/excel/excel.exe");
  // Value names are matched without regard to case: written as ExcelPath, read as excelpath.
  EXPECT_EQ(ReadRegString(key, "excelpath"), "/opt/excel/excel.exe");
  EXPECT_EQ(GetExcelPath(), "/opt/excel/excel.exe");
  EXPECT_EQ(GetExcelArch(), "x86");
  EXPECT_EQ(GetAccessPath(), "");
  EXPECT_EQ(GetAccessVersion(), "");
  TRegistry writer;
  ASSERT_TRUE(writer.OpenKey(key, false));
  writer.WriteInteger("Number", 5);
  // A value stored as an integer is not converted to text; reading it as a string raises an error.
  EXPECT_THROW(ReadRegString(key, "Number"), ERegistryException);
}

TEST(RttiUtil, CreatesRegisteredClasses) {
  TRttiUtil::RegisterClass<TCircle>("UCircle.TCircle");
  TRttiUtil::RegisterClass<TOther>("UOther.TOther");
  std::unique_ptr<TObject> object = TRttiUtil::CreateObject("UCircle.TCircle");
  EXPECT_NE(dynamic_cast<TCircle*>(object.get()), nullptr);
  std::unique_ptr<TShape> shape = TRttiUtil::CreateAs<TShape>("UCircle.TCircle");
  // ClassName gives the object's real class, although the pointer is of type TShape. GetTypeName
  // at the end of the test gives the static type TShape for the same object.
  EXPECT_EQ(shape->ClassName(), "(anonymous namespace)::TCircle");
  try {
    TRttiUtil::CreateAs<TShape>("UOther.TOther");
    FAIL() << "no cast error";
  } catch (const EInvalidCast& e) {
    EXPECT_EQ(e.Message(),
              "Cast Error: TObject to (anonymous namespace)::TShape, Real type: (anonymous namespace)::TOther");
  }
  // The log is emptied first so that the line found below can only come from the failed creation
  // that follows.
  TDebugHelper::ClearLog();
  try {
    TRttiUtil::CreateObject("UMissing.TMissing");
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Can not find class type: UMissing.TMissing");
  }
  EXPECT_NE(TDebugHelper::GetLogText().find("[error]\tCan not find class type: UMissing.TMissing"),
            std::string::npos);
  // The unit name is formed from the class name by putting U in place of the leading T.
  EXPECT_EQ(TRttiUtil::QualifiedClassName("TMongoWriter"), "UMongoWriter.TMongoWriter");
  bool found = false;
  for (const auto& package : TRttiUtil::GetPackages())
    if (package.Name == "UCircle") found = package.Classes == std::vector<std::string>{"TCircle"};
  EXPECT_TRUE(found);
  // Unregistering removes the name only; shape owns its object and is still used below.
  TRttiUtil::UnregisterClass("UCircle.TCircle");
  EXPECT_FALSE(TRttiUtil::IsRegistered("UCircle.TCircle"));
  EXPECT_EQ(TRttiUtil::GetTypeName(*shape), "(anonymous namespace)::TShape");
}
