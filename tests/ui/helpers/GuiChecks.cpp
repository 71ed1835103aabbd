/*
 * Wraps QtTest's waits in gtest assertion results, so that a time-out carries a message. The
 * window checks turn down a null window before waiting, and on failure use Describe to name the
 * windows involved.
 */
#include "GuiChecks.h"

#include <QApplication>
#include <QWidget>

namespace {

// Null is a normal input: QApplication returns it when no window is active or modal.
std::string Describe(const QWidget* window) {
  if (!window) return "no window";
  std::string s = window->metaObject()->className();
  if (!window->objectName().isEmpty()) s += " " + window->objectName().toStdString();
  if (!window->windowTitle().isEmpty()) s += " \"" + window->windowTitle().toStdString() + "\"";
  return s;
}

}  // namespace

testing::AssertionResult WaitUntil(const std::function<bool()>& condition, int timeoutMs, const std::string& what) {
  if (QTest::qWaitFor([&] { return condition(); }, timeoutMs)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "waited " << timeoutMs << " ms for: " << what;
}

testing::AssertionResult WindowActive(QWidget* window) {
  if (!window) return testing::AssertionFailure() << "no window to activate";
  // No time-out is passed, so Qt's default applies.
  if (QTest::qWaitForWindowActive(window)) return testing::AssertionSuccess();
  // The modal window is named too, since an open one blocks input to other windows.
  return testing::AssertionFailure() << Describe(window) << " did not become active (visible "
                                     << window->isVisible() << "); active: " << Describe(QApplication::activeWindow())
                                     << ", modal: " << Describe(QApplication::activeModalWidget());
}

testing::AssertionResult WindowExposed(QWidget* window) {
  if (!window) return testing::AssertionFailure() << "no window to show";
  if (QTest::qWaitForWindowExposed(window)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << Describe(window) << " was not exposed (visible " << window->isVisible() << ")";
}
