/*
 * Lays out the tree page shared by the XML and JSON sources and colours its file text.
 * LayOutTreePage takes captions, filter and level count from the Texts table, places the controls
 * with a running column number, and attaches the highlighter for the format. TRuleHighlighter does
 * the colouring line by line and passes an open block comment on to the next line through the
 * block state.
 */
#include "ui/source/UTreePageLayout.h"

#include <QHeaderView>
#include <QRegularExpression>
#include <QSplitter>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include "ui/framework/UElidedLabel.h"
#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UPageLayout.h"
#include "ui/framework/UWizardDlg.h"
#include "ui/source/USourcePageShape.h"

namespace {

// TreePageTexts picks a row by position: XML has to stay first and JSON second.
const TTreePageTexts Texts[] = {
    {"Open a XML file", "XML format files (*.xml;*.rdf;*.owl)|*.xml;*.rdf;*.owl|All files (*.*)|*.*", "xmllist", 10},
    {"Open a JSON file", "JSON files (*.json)|*.json|Data files (*.dat)|*.dat|All files (*.*)|*.*", "Jsonlist", 5},
};

QTextCharFormat Format(const QColor& color, bool bold = false, bool italic = false) {
  QTextCharFormat f;
  f.setForeground(color);
  if (bold) f.setFontWeight(QFont::Bold);
  f.setFontItalic(italic);
  return f;
}

// A highlighter by rules: each rule a pattern and the format of its matches,
// later rules over earlier ones; an optional block comment that may span
// lines.
class TRuleHighlighter : public QSyntaxHighlighter {
 public:
  struct TRule {
    QRegularExpression Pattern;
    QTextCharFormat Format;
  };
  TRuleHighlighter(QTextDocument* document, std::vector<TRule> rules, QString commentStart, QString commentEnd,
                   QTextCharFormat commentFormat)
      : QSyntaxHighlighter(document),
        FRules(std::move(rules)),
        FCommentStart(std::move(commentStart)),
        FCommentEnd(std::move(commentEnd)),
        FCommentFormat(commentFormat) {}

 protected:
  void highlightBlock(const QString& text) override {
    // setFormat replaces what an earlier rule set, so the order of the rules decides. In the JSON
    // text "a": "b" both strings first get the string colour, then the key rule repaints "a".
    for (const TRule& rule : FRules) {
      auto it = rule.Pattern.globalMatch(text);
      while (it.hasNext()) {
        const auto m = it.next();
        setFormat(int(m.capturedStart()), int(m.capturedLength()), rule.Format);
      }
    }
    if (FCommentStart.isEmpty()) return;
    // State 1 means that the line ends inside a comment. It is cleared first, or a line whose
    // comment has since been closed would keep its old 1 and the lines below would stay coloured.
    setCurrentBlockState(0);
    // A line that begins inside a comment is coloured from position 0, as it has no opening mark
    // to search for.
    qsizetype start = previousBlockState() == 1 ? 0 : text.indexOf(FCommentStart);
    while (start >= 0) {
      const qsizetype end = text.indexOf(FCommentEnd, start + (previousBlockState() == 1 && start == 0 ? 0 : FCommentStart.size()));
      qsizetype length;
      if (end < 0) {
        setCurrentBlockState(1);
        length = text.size() - start;
      } else {
        length = end - start + FCommentEnd.size();
      }
      setFormat(int(start), int(length), FCommentFormat);
      // After an unclosed comment this searches from the end of the line, finds nothing and ends
      // the loop.
      start = text.indexOf(FCommentStart, start + length);
    }
  }

 private:
  std::vector<TRule> FRules;
  QString FCommentStart, FCommentEnd;
  QTextCharFormat FCommentFormat;
};

// Quoted values come after attribute names, so a name and "=" inside a value take the value's
// colour; entities come later still and stand out within values.
void AttachXmlHighlighter(QPlainTextEdit* edit) {
  std::vector<TRuleHighlighter::TRule> rules = {
      {QRegularExpression(R"(</?[A-Za-z_:][\w:.\-]*|/?>|<\?[\w:.\-]*|\?>)"), Format(QColor(0, 0, 160), true)},
      {QRegularExpression(R"(\b[A-Za-z_:][\w:.\-]*(?=\s*=))"), Format(QColor(128, 0, 128))},
      {QRegularExpression(R"("[^"]*"|'[^']*')"), Format(QColor(0, 110, 0))},
      {QRegularExpression(R"(&[#\w]+;)"), Format(QColor(160, 80, 0))},
      {QRegularExpression(R"(<!\[CDATA\[|\]\]>|<!DOCTYPE)"), Format(QColor(120, 120, 120), true)},
  };
  // The document becomes the highlighter's parent and deletes it, so no pointer is kept.
  new TRuleHighlighter(edit->document(), std::move(rules), "<!--", "-->", Format(QColor(120, 120, 120), false, true));
}

void AttachScriptHighlighter(QPlainTextEdit* edit) {
  std::vector<TRuleHighlighter::TRule> rules = {
      {QRegularExpression(R"([{}\[\]:,])"), Format(QColor(0, 0, 0), true)},
      {QRegularExpression(R"(-?\b\d+(\.\d+)?([eE][+-]?\d+)?\b)"), Format(QColor(160, 0, 0))},
      {QRegularExpression(R"(\b(true|false|null)\b)"), Format(QColor(0, 0, 160), true)},
      {QRegularExpression(R"("(?:[^"\\]|\\.)*")"), Format(QColor(0, 110, 0))},
      {QRegularExpression(R"("(?:[^"\\]|\\.)*"(?=\s*:))"), Format(QColor(128, 0, 128))},
      {QRegularExpression(R"(//.*$)"), Format(QColor(120, 120, 120), false, true)},
  };
  new TRuleHighlighter(edit->document(), std::move(rules), "/*", "*/", Format(QColor(120, 120, 120), false, true));
}

}  // namespace

// Ten digits and the word, passed to lblRows as the text to make room for.
const char* const RowsLabelRoom = "2147483647 Rows";

// The reference points into the constant table and stays valid; a kind other than Xml gets the
// JSON row.
const TTreePageTexts& TreePageTexts(TTreePageKind kind) { return Texts[kind == TTreePageKind::Xml ? 0 : 1]; }

void LayOutTreePage(QWidget* w, TTreePageKind kind) {
  const TTreePageTexts& texts = TreePageTexts(kind);
  const bool json = kind == TTreePageKind::Json;
  QGridLayout* g = NewWorkGrid(w);
  g->addWidget(NewLabel("lblDataFile", texts.DataFileCaption, w), 0, 0);
  // BindFileBox looks this name up strictly on tree pages, so it must not change.
  auto* file = NewControl<TFilenameComboEdit>("edtDataFile", w);
  file->Filter = texts.Filter;
  file->DefaultExt = json ? "json" : "xml";
  file->SetRegKey(RecentListKey(texts.RecentList));
  g->addWidget(file, 0, 1, 1, 7);

  // Counts the columns of row 1 as they fill. XML ends at 5, with lblRows in column 4; JSON has a
  // stretch column and a caption in between and ends at 7, with lblRows in column 6.
  int column = 0;
  g->addWidget(NewLabel("lblShowAs", "Show As", w), 1, column++);
  auto* showAs = NewControl<QComboBox>("cbbShowAs", w);
  showAs->addItems({"Struct", "File"});
  g->addWidget(showAs, 1, column++);
  g->addWidget(NewLabel("lblSubLevel", "To Sublevel", w), 1, column++);
  auto* subLevel = NewControl<QComboBox>("cbbSubLevel", w);
  // Level 1 is item 0, so the index is one less than the level.
  for (int i = 1; i <= texts.SubLevels; ++i) subLevel->addItem(QString::number(i));
  g->addWidget(subLevel, 1, column++);
  if (json) {
    // The count keeps its room at the row's end; the record path, which is
    // the file's, takes a row of its own below and is elided rather than
    // widen the page.
    g->setColumnStretch(column++, 1);
    g->addWidget(NewLabel("lblRowsCaption", "Records:", w), 1, column++);
  }
  // Room for the reading's progress and for any row count, whole.
  g->addWidget(NewControl<TElidedLabel>("lblRows", w, RowsLabelRoom), 1, column++);
  int splitRow = 2;
  if (json) {
    g->addWidget(NewLabel("lblValueNodeCaption", "Value Node:", w), 2, 0);
    // With column at 7 this spans 6 columns, from 1 to 6, ending below lblRows.
    g->addWidget(NewControl<TElidedLabel>("lblValueNode", w, "records"), 2, 1, 1, column - 1);
    splitRow = 3;
  }

  auto* split = NewControl<QSplitter>("splTree", w, Qt::Horizontal);
  auto* left = new QWidget(split);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  auto* tree = NewControl<QTreeWidget>("tvNodes", left);
  tree->setHeaderHidden(true);
  leftLayout->addWidget(tree);
  auto* text = NewControl<QPlainTextEdit>("edtFileContent", left);
  text->setReadOnly(true);
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  leftLayout->addWidget(text);
  // The tree and the text share the left pane; the tree shows first, in line with "Struct", the
  // first entry of cbbShowAs.
  text->hide();
  if (json) AttachScriptHighlighter(text);
  else AttachXmlHighlighter(text);
  auto* grid = NewControl<TGrid>("grdSheet", split);
  // Added in this order because the stretch factors go by position: 0 is the left pane, and 1 is
  // the grid, which gets twice the share.
  split->addWidget(left);
  split->addWidget(grid);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 2);
  g->addWidget(split, splitRow, 0, 1, 8);
  g->setRowStretch(splitRow, 1);
  if (!json) {
    // Which elements the sub-level leaves out; shown only when it leaves
    // out any.
    auto* leftOut = NewLabel("lblLeftOut", "", w);
    leftOut->setWordWrap(true);
    leftOut->hide();
    g->addWidget(leftOut, splitRow + 1, 0, 1, 8);
  }
  // Without the JSON page's stretch column, the spare width goes to lblRows in column 4.
  if (!json) g->setColumnStretch(column - 1, 1);
}
