/*
 * Shows an HTML text held in memory in a modal window. ShowHtml creates the window and LoadHtml
 * empties its browser, then loads the text as HtmlDocumentText prepares it. Clicked links go to
 * OpenDocument and leave the page in place.
 */
#include "ui/shell/UWebBrowserForm.h"

#include <QUrl>
#include <QVBoxLayout>

#include "core/USysUtils.h"
#include "ui/framework/UQtUIServices.h"

namespace {

// Loads nothing from anywhere: the document is the text alone.
class TOfflineBrowser : public QTextBrowser {
 public:
  using QTextBrowser::QTextBrowser;
  // The browser asks here for pictures and style sheets; an invalid QVariant means there is none.
  QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};

}  // namespace

TWebBrowserForm::TWebBrowserForm(QWidget* parent) : QDialog(parent) {
  setObjectName("WebBrowserForm");
  setWindowTitle("Web Browser");
  resize(720, 520);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  WebBrowser = new TOfflineBrowser(this);
  WebBrowser->setObjectName("WebBrowser");
  // The browser then does not follow links itself but still emits anchorClicked.
  WebBrowser->setOpenLinks(false);
  layout->addWidget(WebBrowser);
  connect(WebBrowser, &QTextBrowser::anchorClicked, this,
          [](const QUrl& url) { QtUIServices().OpenDocument(url.toString().toStdString()); });
}

std::string HtmlDocumentText(std::string_view text) {
  std::string trimmed = Trim(text);
  // Letter case and the closing bracket count, so "<HTML>" also gets "<html>" in front. An empty
  // text becomes "<html>" alone.
  if (trimmed.rfind("<html>", 0) != 0) trimmed.insert(0, "<html>");
  return trimmed;
}

void LoadHtmlText(QTextBrowser& browser, std::string_view text) {
  browser.setHtml(QString::fromStdString(HtmlDocumentText(text)));
}

void LoadHtml(TWebBrowserForm& form, std::string_view text) {
  form.WebBrowser->clear();
  LoadHtmlText(*form.WebBrowser, text);
  form.WebBrowser->update();
}

void ShowHtml(std::string_view html, bool maximised) {
  TWebBrowserForm form;
  LoadHtml(form, html);
  // Set before RunModal shows the window, and added to the other state flags rather than replacing
  // them.
  if (maximised) form.setWindowState(form.windowState() | Qt::WindowMaximized);
  QtUIServices().RunModal(form);
}
