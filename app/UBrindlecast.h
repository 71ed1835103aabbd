#pragma once
// The product's application object: a MongoDB conversion program with a
// destination database and no source database.
#include "mongo/UMongoConvertApp.h"

class TBrindlecast : public TMongoConvertApp {
 public:
  // The one application object, created (and its factories made) on first
  // use. A failure while building it has been reported; EAbort then tells
  // the caller to end the process.
  static TBrindlecast& Instance();
  // Frees the application object made by Instance.
  static void FreeInstance();

  void CreateSessionObjectFactory() override;
  bool HasTargetDB() override { return true; }
  // The windowed application: the Qt application, the title "Brindlecast",
  // the main window and the message loop, until the main window closes.
  // Without a display it says so, prints the command-line usage and
  // answers a failure status.
  int RunGUI() override;
};
