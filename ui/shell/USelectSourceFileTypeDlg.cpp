/*
 * Asks for the source format and whether the source is a file or a URL, and answers both as
 * strings. The constructor builds two radio groups with the first item of each chosen; OK sets
 * Confirmed and closes the dialog. The choices stay in the groups, where GetSourceType and
 * GetSourceFrom read them when asked. Both work from the item's caption, so callers depend on the
 * captions set in the constructor.
 */
#include "ui/shell/USelectSourceFileTypeDlg.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/UException.h"

TSelectSourceFileTypeDlg::TSelectSourceFileTypeDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("SelectSourceFileTypeDlg");
  setWindowTitle("Select Convert Type");
  auto* layout = new QVBoxLayout(this);
  lblSourceType = new QLabel("Source Type", this);
  lblSourceType->setObjectName("lblSourceType");
  QFont bold = lblSourceType->font();
  bold.setBold(true);
  lblSourceType->setFont(bold);
  layout->addWidget(lblSourceType);
  rgSourceFrom = new TRadioGroup("From", this);
  rgSourceFrom->setObjectName("rgSourceFrom");
  rgSourceFrom->SetItems({"File", "Url"});
  rgSourceFrom->SetColumns(2);
  rgSourceFrom->SetItemIndex(0);
  layout->addWidget(rgSourceFrom);
  rgSourceFormat = new TRadioGroup("Format", this);
  rgSourceFormat->setObjectName("rgSourceFormat");
  rgSourceFormat->SetItems({"TXT", "CSV", "TSV", "Excel", "XML", "JSON"});
  rgSourceFormat->SetColumns(6);
  rgSourceFormat->SetItemIndex(0);
  layout->addWidget(rgSourceFormat);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  btnNext = new QPushButton("OK", this);
  btnNext->setObjectName("btnNext");
  btnNext->setDefault(true);
  buttons->addWidget(btnNext);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
}

void TSelectSourceFileTypeDlg::btnNextClick() {
  Confirmed = true;
  accept();
}

// Turns the chosen caption into the type name, for example "TSV" into "Tsv". A caption added to
// rgSourceFormat needs a row in the table too, or choosing it raises the exception below, as
// having nothing selected does.
std::string TSelectSourceFileTypeDlg::GetSourceType() const {
  const int index = rgSourceFormat->ItemIndex();
  const QString item = index >= 0 ? rgSourceFormat->Items().at(index) : QString();
  static const std::pair<const char*, const char*> types[] = {
      {"TXT", "Txt"}, {"CSV", "Csv"}, {"TSV", "Tsv"}, {"Excel", "Excel"}, {"XML", "Xml"}, {"JSON", "Json"}};
  for (const auto& [shown, type] : types)
    if (item == shown) return type;
  throw Exception("Wrong Import File Type: " + item.toStdString());
}

// With nothing selected this answers an empty string, where GetSourceType raises.
std::string TSelectSourceFileTypeDlg::GetSourceFrom() const {
  const int index = rgSourceFrom->ItemIndex();
  return index >= 0 ? rgSourceFrom->Items().at(index).toStdString() : std::string();
}
