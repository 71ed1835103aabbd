#pragma once
// The application object of the window benchmarks: the product's session
// factory and class registry, a destination that counts as logged on, and
// no main window of its own (each benchmark drives its pages itself).
#include <memory>

#include "mongo/UMongoConvertApp.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"

namespace benchsupport {

class TBenchApp : public TMongoConvertApp {
 public:
  void CreateSessionObjectFactory() override {
    SessionObjectFactory = std::make_unique<TBrindlecastSessionObjectFactory>();
  }
  bool HasTargetDB() override { return true; }
  int RunGUI() override { return 0; }
};

}  // namespace benchsupport
