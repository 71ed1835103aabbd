// The one main of the window tests: the user's folders point at a fresh
// temporary folder (no test touches the real registry stand-in or recent
// lists), then the application object is created and the classes are
// registered as at start-up.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "ModalSteps.h"
#include "core/UAppSettings.h"
#include "ui/app/UUIClassRegistration.h"
#include "ui/app/model/UAppSettings.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#include "ui/framework/UApplication.h"

int main(int argc, char** argv) {
  char pattern[] = "/tmp/brindlecast-gui-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) return 2;
  const std::string home = made;
  for (const char* sub : {"config", "data", "Documents"}) std::filesystem::create_directories(home + "/" + sub);
  // The test server's tools stay where the user's home keeps them (a test
  // that starts a server of its own finds them there).
  if (const char* userHome = std::getenv("HOME"))
    setenv("BRINDLECAST_TOOLS_DIR", (std::string(userHome) + "/.cache/brindlecast-tools").c_str(), 0);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", (home + "/Documents").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);

  ::testing::InitGoogleTest(&argc, argv);
  TBrindlecastApplication app(argc, argv);
  InitAppSettings();
  RegisterBrindlecastModelClasses();
  RegisterBrindlecastUIClasses();
  StartUIServices();
  // The launcher would open over every main window a test logs on with;
  // the launcher's own tests switch it on.
  TAppSettings::ShowLaunch = false;
  // A modal window that nothing answers fails the test that opened it (and
  // is closed) instead of holding the program until it is killed.
  WatchModals(120000, [](const std::string& report) { ADD_FAILURE() << report; });
  const int status = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return status;
}
