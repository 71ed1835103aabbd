/*
 * Opens query tabs: both public methods go through AddQueryForm, which has the pager build the
 * window and returns the form or null, and OpenQueryAndRun then sets the text and starts it.
 */
#include "ui/shell/UMongoConvertFormManager.h"

#include <QStyle>

#include "mongo/UMongoConvertApp.h"
#include "ui/shell/UMongoQueryForm.h"

TMongoQueryForm* TMongoConvertFormManager::AddQueryForm(const std::string& caption) {
  TMongoQueryForm* form = nullptr;
  // AddForm returns only the window, so the callback also stores the form it creates in the
  // captured local.
  QMdiSubWindow* window = FPager->AddForm(
      [&form] {
        form = new TMongoQueryForm();
        return form;
      },
      QString::fromStdString(caption));
  if (!window) return nullptr;
  window->setWindowIcon(window->style()->standardIcon(QStyle::SP_FileDialogContentsView));
  form->SetObjectFactory(TargetMongoObjectFactory);
  form->show();
  return form;
}

TMongoQueryForm* TMongoConvertFormManager::OpenQuery(const std::string& name) {
  return AddQueryForm(name + " Query");
}

TMongoQueryForm* TMongoConvertFormManager::OpenQueryAndRun(const std::string& query, const std::string& caption) {
  TMongoQueryForm* form = AddQueryForm(caption + " " + query);
  if (!form) return nullptr;
  form->SetQueryText(query);
  form->actRunQueryExecute();
  return form;
}
