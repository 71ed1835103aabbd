/*
 * Drives the main window and its dialogs as a user would, and prepares the database behind them.
 * AnswerSource and SaveSessionAs only arm a step through WhenModal and return at once, so they are
 * called before the action that opens the dialog. LogOnDirectly and Insert share the connection of
 * the global TargetMongoObjectFactory, so the logon comes before the insert.
 */
#include "MainWindowSteps.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTest>

#include "ModalSteps.h"
#include "ProductTestApp.h"
#include "mongo/UMongoConvertApp.h"
#include "mongo/UMongoLogon.h"
#include "mongo/UMongoObjectFactory.h"
#include "ui/framework/URadioGroup.h"
#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UUIPackage.h"
#include "ui/framework/UWizardDlg.h"
#include "ui/framework/UWizardHost.h"
#include "ui/shell/UMainForm.h"
#include "ui/shell/USelectSourceFileTypeDlg.h"
#include "ui/shell/USessionSaveDlg.h"

namespace mainsteps {

std::unique_ptr<TMainForm> ShownMainForm() {
  auto form = std::make_unique<TMainForm>();
  form->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  QTest::qWait(50);
  return form;
}

void AnswerSource(int format, bool oneFile) {
  WhenModal([=](QWidget* modal) {
    auto* dlg = qobject_cast<TSelectSourceFileTypeDlg*>(modal);
    // Another modal window is on top; answering false keeps the step armed for the right one.
    if (!dlg) return false;
    dlg->rgSourceFormat->SetItemIndex(format);
    // Without oneFile the origin stays as the dialog set it.
    if (oneFile) dlg->rgSourceFrom->SetItemIndex(0);
    QTest::mouseClick(dlg->btnNext, Qt::LeftButton);
    return true;
  });
}

void SaveSessionAs(const std::string& file) {
  WhenModal([file](QWidget* modal) {
    auto* save = qobject_cast<TSessionSaveDlg*>(modal);
    if (!save) return false;
    save->edtSessionFile->SetFileName(file);
    save->btnSave->click();
    return true;
  });
}

void LogOnDirectly(const testsupport::ServerInfo& server, const std::string& database) {
  // The first call runs the application's Init, so it stands before the use of the global factory.
  ProductTestApp();
  // The logon object is shared by the whole program, so one left by an earlier test is ended
  // first.
  TargetMongoObjectFactory->Logon().Logoff();
  // A failed ASSERT leaves only this function; the calling test goes on unless it checks for the
  // failure.
  ASSERT_TRUE(TargetMongoObjectFactory->Logon().LogonFromCmd(
      {"Host=" + server.host, "Port=" + std::to_string(server.port), "Database=" + database}));
}

void Insert(const std::string& collection, const std::string& docsJson) {
  // Both texts are pasted in unescaped, so they must already be valid inside JSON: {"a":1},{"a":2}
  // becomes an array of two documents.
  TargetMongoObjectFactory->Connection().RunCommand("{ \"insert\" : \"" + collection + "\", \"documents\" : [" +
                                                    docsJson + "] }");
}

bool EndWizard(TWizardHost& host, const std::string& why) {
  // This failure does not return, so the page is still closed below.
  ADD_FAILURE() << why;
  host.CurrentPage()->Close();
  return true;
}

void TypeTextFile(TWizardDlg* page, const std::string& file, bool header) {
  auto* box = FindControl<TFilenameComboEdit>(page, "edtDataFile");
  box->LineEdit()->setFocus();
  QTest::keyClicks(box->LineEdit(), QString::fromStdString(file));
  QTest::keyClick(box->LineEdit(), Qt::Key_Return);
  if (!header) return;
  auto* tick = FindControl<QCheckBox>(page, "chkHeader");
  // A click toggles the box, so one already ticked is left alone.
  if (!tick->isChecked()) QTest::mouseClick(tick, Qt::LeftButton);
}

}  // namespace mainsteps
