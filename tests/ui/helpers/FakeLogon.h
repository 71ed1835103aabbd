#pragma once
// A logon dialog without a window, for the tests that start the main window:
// it logs on to the server a test gives it (or is cancelled) and counts how
// often it was shown. FakeLogon puts it in place for one test and the
// product's own form back afterwards.
#include <string>

#include "TestSupport.h"
#include "mongo/UCustomMongoLogonForm.h"

class TFakeLogonForm : public TCustomMongoLogonForm {
 public:
  static inline bool Connect = true;  // false: the user cancels
  static inline int Shown = 0;
  static inline testsupport::ServerInfo Server;
  static inline std::string Database;
  void ShowModal() override;
};

struct FakeLogon {
  FakeLogon(const testsupport::ServerInfo& server, const std::string& database, bool connect = true);
  ~FakeLogon();
  FakeLogon(const FakeLogon&) = delete;
  FakeLogon& operator=(const FakeLogon&) = delete;
};
