// The window tests' own checks: a wait runs the event loop until its
// condition holds, and a check or wait that fails is a gtest failure that
// says what was awaited and stops the test there, whether it is written with
// the tests' WaitUntil or with QtTest's macros. A modal window that nothing
// answers is reported with its text and closed instead of holding the run.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "GuiChecks.h"
#include "ModalSteps.h"

namespace {

bool ReachedEnd = false;
bool Flag = false;
int Count = 0;

// Sets the flag and the count from the event loop, a little later.
void Later() {
  QTimer::singleShot(30, [] {
    Flag = true;
    Count = 1;
  });
}

struct Case {
  const char* Name;
  void (*Body)();
  const char* Failure;  // part of the failure's message; null: no failure
};

const Case Cases[] = {
    {"WaitUntil, the condition comes true", [] { Later(); ASSERT_TRUE(WaitUntil([] { return Flag; }, 5000, "the flag")); ReachedEnd = true; }, nullptr},
    {"WaitUntil, never", [] { ASSERT_TRUE(WaitUntil([] { return Flag; }, 50, "the wizard to close")); ReachedEnd = true; },
     "waited 50 ms for: the wizard to close"},
    {"WaitUntil, a window closed later", [] {
       auto window = std::make_unique<QWidget>();
       window->show();
       QTimer::singleShot(30, window.get(), &QWidget::close);
       ASSERT_TRUE(WaitUntil([&] { return !window->isVisible(); }, 5000, "the window to close"));
       ReachedEnd = true; }, nullptr},
    {"QTRY_VERIFY, comes true", [] { Later(); QTRY_VERIFY(Flag); ReachedEnd = true; }, nullptr},
    {"QTRY_VERIFY_WITH_TIMEOUT, never", [] { QTRY_VERIFY_WITH_TIMEOUT(Flag, 50); ReachedEnd = true; }, "waited 50 ms for: Flag"},
    {"QTRY_VERIFY2_WITH_TIMEOUT, never", [] { QTRY_VERIFY2_WITH_TIMEOUT(Flag && Count, "the count", 50); ReachedEnd = true; },
     "the count"},
    {"QTRY_COMPARE, comes true", [] { Later(); QTRY_COMPARE(Count, 1); ReachedEnd = true; }, nullptr},
    {"QTRY_COMPARE_WITH_TIMEOUT, never", [] { QTRY_COMPARE_WITH_TIMEOUT(Count, 1, 50); ReachedEnd = true; }, "Which is: 0"},
    {"QTRY_COMPARE_GE_WITH_TIMEOUT, never", [] { QTRY_COMPARE_GE_WITH_TIMEOUT(Count, 2, 50); ReachedEnd = true; }, "(Count) >= (2), actual: 0 vs 2"},
    {"QVERIFY", [] { QVERIFY(Flag); ReachedEnd = true; }, "Flag"},
    {"QVERIFY2", [] { QVERIFY2(Flag, "the flag is set"); ReachedEnd = true; }, "the flag is set"},
    {"QCOMPARE", [] { QCOMPARE(Count, 3); ReachedEnd = true; }, "Which is: 0"},
    {"QFAIL", [] { QFAIL("stopped here"); ReachedEnd = true; }, "stopped here"},
};

}  // namespace

TEST(GuiChecks, AFailingCheckOrWaitFailsItsTestAndStopsIt) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Name);
    ReachedEnd = false;
    Flag = false;
    Count = 0;
    testing::TestPartResultArray results;
    {
      testing::ScopedFakeTestPartResultReporter reporter(
          testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
      c.Body();
    }
    if (!c.Failure) {
      EXPECT_EQ(results.size(), 0);
      for (int i = 0; i < results.size(); ++i) ADD_FAILURE() << results.GetTestPartResult(i).message();
      EXPECT_TRUE(ReachedEnd);
      continue;
    }
    ASSERT_EQ(results.size(), 1) << "a failing check reported nothing";
    const testing::TestPartResult& failure = results.GetTestPartResult(0);
    EXPECT_TRUE(failure.fatally_failed());
    EXPECT_THAT(failure.message(), testing::HasSubstr(c.Failure));
    EXPECT_FALSE(ReachedEnd) << "the test went on after its check failed";
    // What the failing wait's timer left behind runs now, not in the next case.
    QTest::qWait(60);
  }
}

TEST(GuiChecks, AModalWindowNothingAnswersIsReportedAndClosed) {
  std::vector<std::string> reports;
  WatchModals(300, [&](const std::string& report) { reports.push_back(report); });
  struct ModalCase {
    const char* Name;
    std::unique_ptr<QDialog> (*Make)();
    const char* Report;
  };
  const ModalCase cases[] = {
      {"a message box",
       [] {
         auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, "Brindlecast", "Can not find file \"a.csv\".",
                                                  QMessageBox::Ok);
         return std::unique_ptr<QDialog>(std::move(box));
       },
       "QMessageBox \"Brindlecast\": Can not find file \"a.csv\"."},
      {"a dialog of labels",
       [] {
         auto dialog = std::make_unique<QDialog>();
         dialog->setWindowTitle("Logon");
         auto* layout = new QVBoxLayout(dialog.get());
         layout->addWidget(new QLabel("Connecting to 127.0.0.1"));
         return dialog;
       },
       "QDialog \"Logon\": Connecting to 127.0.0.1"},
  };
  for (const ModalCase& c : cases) {
    SCOPED_TRACE(c.Name);
    reports.clear();
    std::unique_ptr<QDialog> dialog = c.Make();
    // Should the watch not close it, the test fails here instead of hanging.
    bool leftOpen = false;
    QPointer<QDialog> guard(dialog.get());
    QTimer::singleShot(20000, [&leftOpen, guard] {
      if (!guard || !guard->isVisible()) return;
      leftOpen = true;
      guard->reject();
    });
    dialog->exec();
    EXPECT_FALSE(leftOpen);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_THAT(reports[0], testing::HasSubstr("a modal window stayed open"));
    EXPECT_THAT(reports[0], testing::HasSubstr(c.Report));
  }
}
