#pragma once
// A window that shows an HTML text the program holds (the report server's
// answer). Nothing is fetched: no scripts, no pictures or style sheets from
// elsewhere; a clicked link goes to the desktop's opener.
#include <QDialog>
#include <QTextBrowser>
#include <string>
#include <string_view>

class TWebBrowserForm : public QDialog {
  Q_OBJECT
 public:
  explicit TWebBrowserForm(QWidget* parent = nullptr);
  QTextBrowser* WebBrowser;
};

// The text as it is loaded: trimmed, with "<html>" put in front unless it
// begins with it.
std::string HtmlDocumentText(std::string_view text);
// Empties the browser ("about:blank"), then loads the text.
void LoadHtml(TWebBrowserForm& form, std::string_view text);
void LoadHtmlText(QTextBrowser& browser, std::string_view text);
// A modal "Web Browser" window with the text, maximised when asked.
void ShowHtml(std::string_view html, bool maximised);
