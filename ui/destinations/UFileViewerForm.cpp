/*
 * Shows a text file in a modal read-only window and colours it by pattern. The file name's
 * extension picks a language, the language picks the table rows that a highlighter compiles into
 * its rules, and Qt then calls the highlighter line by line. Loading attaches the highlighter
 * before the text is set, so the text is coloured as it enters the editor. An extension outside
 * the table leaves the text plain.
 */
#include "ui/destinations/UFileViewerForm.h"

#include <QFontDatabase>
#include <QVBoxLayout>

#include "core/UFileUtil.h"
#include "core/USysUtils.h"
#include "ui/framework/UQtUIServices.h"

namespace {

// One pattern with its look. A language has several rows, and their order in the table becomes the
// painting order.
struct TRuleRow {
  const char* Language;
  const char* Pattern;
  const char* Color;
  bool Bold;
};

// Patterns are matched per line in this order; a later match paints over an
// earlier one.
constexpr TRuleRow RuleRows[] = {
    {"xml", R"(</?[A-Za-z_][\w:.-]*|/?>)", "#000080", true},
    {"xml", R"(\b[A-Za-z_][\w:.-]*(?==))", "#800000", false},
    {"xml", R"("[^"]*"|'[^']*')", "#0000ff", false},
    {"xml", R"(<!--.*?-->)", "#008000", false},
    {"javascript", R"(\b(true|false|null|var|function|return|if|else|for|while|new)\b)", "#000080", true},
    {"javascript", R"(\b-?\d+(\.\d+)?([eE][+-]?\d+)?\b)", "#800080", false},
    {"javascript", R"("(\\.|[^"\\])*")", "#0000ff", false},
    {"javascript", R"(//.*$)", "#008000", false},
    {"sql",
     R"((?i)\b(select|from|where|insert|into|values|update|set|delete|create|table|drop|and|or|not|null|order|by|group|join|on|as)\b)",
     "#000080", true},
    {"sql", R"('([^']|'')*')", "#0000ff", false},
    {"sql", R"(--.*$)", "#008000", false},
    {"ini", R"(^\s*\[[^\]]*\])", "#000080", true},
    {"ini", R"(^[^=;#\[]+(?==))", "#800000", false},
    {"ini", R"(^\s*[;#].*$)", "#008000", false},
    {"batch", R"((?i)\b(echo|set|if|else|goto|call|exit|for|in|do|start|cd|rem)\b)", "#000080", true},
    {"batch", R"(%[^%\s]+%)", "#800080", false},
    {"batch", R"((?i)^\s*(rem\b.*|::.*)$)", "#008000", false},
};

struct TExtRow {
  const char* Ext;
  const char* Language;
};
constexpr TExtRow ExtRows[] = {
    {".xml", "xml"}, {".json", "javascript"}, {".sql", "sql"}, {".ini", "ini"}, {".bat", "batch"},
};

}  // namespace

// Compiles the rows of one language once, so that highlightBlock can reuse them line after line.
// Passing the document to the base attaches the highlighter and makes the document its owner.
TRuleHighlighter::TRuleHighlighter(QTextDocument* document, const std::string& language)
    : QSyntaxHighlighter(document), FLanguage(language) {
  for (const TRuleRow& row : RuleRows) {
    if (language != row.Language) continue;
    TRule rule;
    rule.Pattern = QRegularExpression(QString::fromUtf8(row.Pattern));
    rule.Format.setForeground(QColor(row.Color));
    if (row.Bold) rule.Format.setFontWeight(QFont::Bold);
    FRules.push_back(rule);
  }
}

void TRuleHighlighter::highlightBlock(const QString& text) {
  for (const TRule& rule : FRules) {
    auto it = rule.Pattern.globalMatch(text);
    while (it.hasNext()) {
      const QRegularExpressionMatch m = it.next();
      // An empty match has nothing to paint. setFormat replaces the format of its range, so an SQL
      // keyword inside a quoted string ends up in the string's colour.
      if (m.capturedLength() > 0) setFormat(int(m.capturedStart()), int(m.capturedLength()), rule.Format);
    }
  }
}

TFileViewerForm::TFileViewerForm(QWidget* parent) : QDialog(parent) {
  setObjectName("FileViewerForm");
  setWindowTitle("File");
  resize(720, 480);
  auto* layout = new QVBoxLayout(this);
  FContent = new QPlainTextEdit(this);
  FContent->setObjectName("edtFileContent");
  FContent->setReadOnly(true);
  FContent->setLineWrapMode(QPlainTextEdit::NoWrap);
  FContent->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  layout->addWidget(FContent);
}

std::string TFileViewerForm::LanguageOfFile(const std::string& fileName) {
  // The extension keeps its dot, as the table's entries do: "Data.XML" gives ".xml" and so "xml".
  const std::string ext = LowerCase(ExtractFileExt(fileName));
  for (const TExtRow& row : ExtRows)
    if (ext == row.Ext) return row.Language;
  return std::string();
}

void TFileViewerForm::LoadFile(const std::string& fileName) {
  setWindowTitle(QString::fromStdString(fileName));
  // The old highlighter goes first, since two on one document would both format it. The null stays
  // when the new file's extension has no language.
  delete FHighlighter;
  FHighlighter = nullptr;
  const std::string language = LanguageOfFile(fileName);
  if (!language.empty()) FHighlighter = new TRuleHighlighter(FContent->document(), language);
  std::string text = ReadTextFile(fileName);
  // Lines come back ended by CR LF; the editor wants bare line ends.
  QString shown = QString::fromStdString(text);
  shown.replace("\r\n", "\n");
  FContent->setPlainText(shown);
}

void TFileViewerForm::ShowFile(const std::string& fileName) {
  // The form lives on the stack and takes its child widgets with it on return. When GuardUserInput
  // returns false, the window isn't opened.
  TFileViewerForm form;
  if (!GuardUserInput(fileName, [&] { form.LoadFile(fileName); })) return;
  QtUIServices().RunModal(form);
}
