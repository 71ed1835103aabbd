#pragma once
// Stand-ins for the desktop programs that scheduling and the batch dialog
// start, put first on PATH while the object lives, so that no test ever
// reaches the user's real crontab or editor:
//   crontab    keeps its table in <bin>/crontab.table ("no crontab for ..."
//              with exit status 1 while there is none); fails on read while
//              <bin>/crontab.fail-read exists and on write while
//              <bin>/crontab.fail-write exists; logs its calls
//   xdg-mime   answers "query default text/plain" with the test editor's
//              desktop entry while the editor is on, with nothing otherwise
//   test-editor, named by the entry $XDG_DATA_HOME/applications/
//              brindlecast-test-editor.desktop: records its arguments
// SetCrontabMissing leaves PATH with the fake folder alone, without crontab.
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace testsupport {

class TFakeDesktop {
 public:
  static constexpr const char* EditorEntry = "brindlecast-test-editor.desktop";

  explicit TFakeDesktop(const std::filesystem::path& bin) : Bin(bin) {
    std::filesystem::create_directories(Bin);
    const char* path = std::getenv("PATH");
    FOldPath = path ? path : "";
    FHadPath = path != nullptr;
    Script("crontab",
           "#!/bin/sh\n"
           "d=\"${0%/*}\"\n"
           "printf '%s\\n' \"crontab $*\" >> \"$d/crontab.calls\"\n"
           "case \"$1\" in\n"
           "  -l)\n"
           "    if [ -f \"$d/crontab.fail-read\" ]; then echo 'crontab: cannot read the table' >&2; exit 2; fi\n"
           "    if [ ! -f \"$d/crontab.table\" ]; then echo 'no crontab for tester' >&2; exit 1; fi\n"
           "    /bin/cat \"$d/crontab.table\" ;;\n"
           "  -)\n"
           "    if [ -f \"$d/crontab.fail-write\" ]; then /bin/cat > /dev/null;"
           " echo 'crontab: installing new crontab failed' >&2; exit 3; fi\n"
           "    /bin/cat > \"$d/crontab.new\" && /bin/mv \"$d/crontab.new\" \"$d/crontab.table\" ;;\n"
           "  *) echo \"fake crontab: unexpected $*\" >&2; exit 9 ;;\n"
           "esac\n");
    Script("xdg-mime",
           "#!/bin/sh\n"
           "d=\"${0%/*}\"\n"
           "if [ \"$1 $2 $3\" = 'query default text/plain' ] && [ -f \"$d/xdg-mime.answer\" ]; then\n"
           "  /bin/cat \"$d/xdg-mime.answer\"\n"
           "fi\n");
    // The arguments appear whole: written aside, then moved into place.
    Script("test-editor",
           "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"${0%/*}/opened.part\" && mv \"${0%/*}/opened.part\" \"${0%/*}/opened.txt\"\n");
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data) {
      WriteFile(std::filesystem::path(data) / "applications" / EditorEntry,
                "[Desktop Entry]\nType=Application\nName=Test Editor\nExec=\"" + (Bin / "test-editor").string() +
                    "\" --view %f\nTerminal=false\n");
    }
    SetEditor(true);
    setenv("PATH", (Bin.string() + (FOldPath.empty() ? "" : ":" + FOldPath)).c_str(), 1);
  }
  ~TFakeDesktop() {
    if (FHadPath) setenv("PATH", FOldPath.c_str(), 1);
    else unsetenv("PATH");
  }
  TFakeDesktop(const TFakeDesktop&) = delete;
  TFakeDesktop& operator=(const TFakeDesktop&) = delete;

  std::filesystem::path TableFile() const { return Bin / "crontab.table"; }
  bool HasTable() const { return std::filesystem::exists(TableFile()); }
  std::string Table() const { return HasTable() ? ReadFile(TableFile()) : std::string(); }
  void SetTable(const std::string& text) { WriteFile(TableFile(), text); }
  void RemoveTable() { std::filesystem::remove(TableFile()); }
  void SetReadFails(bool on) { Flag("crontab.fail-read", on); }
  void SetWriteFails(bool on) { Flag("crontab.fail-write", on); }
  void SetEditor(bool on) {
    if (on) WriteFile(Bin / "xdg-mime.answer", std::string(EditorEntry) + "\n");
    else std::filesystem::remove(Bin / "xdg-mime.answer");
  }
  void SetCrontabMissing(bool on) {
    std::error_code ec;
    if (on) {
      std::filesystem::rename(Bin / "crontab", Bin / "crontab.off", ec);
      setenv("PATH", Bin.c_str(), 1);
    } else {
      std::filesystem::rename(Bin / "crontab.off", Bin / "crontab", ec);
      setenv("PATH", (Bin.string() + (FOldPath.empty() ? "" : ":" + FOldPath)).c_str(), 1);
    }
  }
  // The editor's arguments, one a line, once it was started (waits up to 10 s
  // for the editor, which runs on its own).
  std::vector<std::string> WaitOpened() const {
    const auto file = Bin / "opened.txt";
    for (int i = 0; i < 200 && !std::filesystem::exists(file); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return Lines(file);
  }
  std::vector<std::string> Opened() const { return Lines(Bin / "opened.txt"); }
  void ClearOpened() { std::filesystem::remove(Bin / "opened.txt"); }
  std::vector<std::string> CrontabCalls() const { return Lines(Bin / "crontab.calls"); }

  const std::filesystem::path Bin;

 private:
  void Script(const char* name, const std::string& text) {
    WriteFile(Bin / name, text);
    ::chmod((Bin / name).c_str(), 0755);
  }
  void Flag(const char* name, bool on) {
    if (on) WriteFile(Bin / name, "");
    else std::filesystem::remove(Bin / name);
  }
  static std::vector<std::string> Lines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    if (!std::filesystem::exists(file)) return lines;
    std::string text = ReadFile(file), line;
    for (char c : text) {
      if (c == '\n') lines.push_back(line), line.clear();
      else line.push_back(c);
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
  }

  std::string FOldPath;
  bool FHadPath = false;
};

}  // namespace testsupport
