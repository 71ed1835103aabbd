/*
 * Supplies the one application object that the window tests share, with the product's session
 * object factory and a RunGUI that returns 0 at once.
 */
#include "ProductTestApp.h"

#include <memory>

#include "ui/app/model/UBrindlecastSessionObjectFactory.h"

namespace {

class TProductTestApp : public TMongoConvertApp {
 public:
  void CreateSessionObjectFactory() override {
    SessionObjectFactory = std::make_unique<TBrindlecastSessionObjectFactory>();
  }
  bool HasTargetDB() override { return true; }
  int RunGUI() override { return 0; }
};

}  // namespace

TMongoConvertApp& ProductTestApp() {
  // The static initialiser runs once, so Init is done before any caller gets the object.
  static TProductTestApp* app = [] {
    auto* a = new TProductTestApp();
    a->Init();
    return a;
  }();
  return *app;
}
