#pragma once
// The read-only viewer of a written data file: the file's text in the
// system's fixed-pitch font, highlighted by the file's extension (".xml"
// XML, ".json" JavaScript, ".sql" SQL, ".ini" INI, ".bat" batch).
#include <QDialog>
#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <QRegularExpression>
#include <string>
#include <vector>

// Highlighting by a table of patterns and their text formats.
class TRuleHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
 public:
  // "xml", "javascript", "sql", "ini" or "batch"; any other language
  // highlights nothing.
  TRuleHighlighter(QTextDocument* document, const std::string& language);
  const std::string& Language() const { return FLanguage; }

 protected:
  void highlightBlock(const QString& text) override;

 private:
  struct TRule {
    QRegularExpression Pattern;
    QTextCharFormat Format;
  };
  std::string FLanguage;
  std::vector<TRule> FRules;
};

class TFileViewerForm : public QDialog {
  Q_OBJECT
 public:
  explicit TFileViewerForm(QWidget* parent = nullptr);

  // Caption := the file name; the highlighter of its extension; its text.
  void LoadFile(const std::string& fileName);
  QPlainTextEdit* FileContent() const { return FContent; }
  // The highlighter in use; nullptr for an extension without one.
  TRuleHighlighter* Highlighter() const { return FHighlighter; }

  // The highlighter language of a file name's lower-cased extension (empty
  // when none).
  static std::string LanguageOfFile(const std::string& fileName);
  // A viewer for the file, shown modally, then freed.
  static void ShowFile(const std::string& fileName);

 private:
  QPlainTextEdit* FContent;
  TRuleHighlighter* FHighlighter = nullptr;
};
