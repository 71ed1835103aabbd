/*
 * Shows the about box from texts its caller sets beforehand. Execute builds the dialog on the
 * stack, copies the strings into its labels, runs it modally and drops it on return. The caption
 * label beside the link is also its switch: the click handler reads that label's text to choose
 * between a web page and a mail address.
 */
#include "ui/shell/UAboutBox.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>

#include "core/USystemUtil.h"
#include "ui/framework/UQtUIServices.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName("AboutBox");
  setWindowTitle("About");
  auto* grid = new QGridLayout(this);
  ProgramIcon = new QLabel(this);
  ProgramIcon->setObjectName("ProgramIcon");
  ProgramIcon->setFixedSize(48, 48);
  ProductName = new QLabel(this);
  ProductName->setObjectName("ProductName");
  QFont big = ProductName->font();
  big.setBold(true);
  big.setPointSizeF(big.pointSizeF() * 1.3);
  ProductName->setFont(big);
  VersionLabel1 = new TVersionLabel(this);
  VersionLabel1->setObjectName("VersionLabel1");
  Copyright = new QLabel(this);
  Copyright->setObjectName("Copyright");
  Comments = new QLabel(this);
  Comments->setObjectName("Comments");
  Comments->setWordWrap(true);
  Comments->setMinimumWidth(300);
  HyperType = new QLabel("Support:", this);
  HyperType->setObjectName("HyperType");
  HyperLink1 = new THyperLink(this);
  HyperLink1->setObjectName("HyperLink1");
  OKButton = new QPushButton("OK", this);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  grid->addWidget(ProgramIcon, 0, 0, 3, 1, Qt::AlignTop);
  grid->addWidget(ProductName, 0, 1, 1, 2);
  grid->addWidget(VersionLabel1, 1, 1, 1, 2);
  grid->addWidget(Copyright, 2, 1, 1, 2);
  grid->addWidget(Comments, 3, 1, 1, 2);
  auto* link = new QHBoxLayout();
  link->addWidget(HyperType);
  link->addWidget(HyperLink1);
  link->addStretch(1);
  grid->addLayout(link, 4, 1, 1, 2);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(OKButton);
  grid->addLayout(buttons, 5, 0, 1, 3);
  // The dialog follows its layout's size hint, so hiding the link row or setting a longer comment
  // changes its height, and the user cannot resize it.
  grid->setSizeConstraint(QLayout::SetFixedSize);
  // The box decides what the link's caption means.
  HyperLink1->OnClick = [this] { HyperLink1Click(); };
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

// Works on the visible texts and not on the link's URL field, which stays unset here. With
// "Support:" a caption X is opened as "mailto:X"; with a caption other than these two the click
// does nothing.
void TAboutBox::HyperLink1Click() {
  const std::string caption = HyperLink1->text().toStdString();
  if (HyperType->text() == "Homepage:") {
    HyperLink1->OpenLink(caption);
  } else if (HyperType->text() == "Support:") {
    HyperLink1->OpenLink("mailto:" + caption);
  }
}

bool TAboutBoxDialog::Execute() {
  TAboutBox form;
  // Points at a local object, so it must be set back to null before this method returns.
  Form = &form;
  form.ProductName->setText(Q(ProductName + " (" + GetAppArch() + ")"));
  form.Copyright->setText(Q(Copyright));
  form.Comments->setText(Q(Comments));
  form.HyperType->setText(Q(HyperType));
  form.HyperLink1->setText(Q(URL));
  // Without an address the caption goes along with the link, so no lone "Support:" is left
  // standing.
  form.HyperLink1->setVisible(!URL.empty());
  form.HyperType->setVisible(!URL.empty());
  form.VersionLabel1->SetFileName(GetAppExeFile());
  // An application without a window icon gets the style's computer icon, so the picture's place is
  // not left empty.
  const QIcon icon = QApplication::windowIcon().isNull()
                         ? form.style()->standardIcon(QStyle::SP_ComputerIcon)
                         : QApplication::windowIcon();
  form.ProgramIcon->setPixmap(icon.pixmap(48, 48));
  QtUIServices().RunModal(form);
  Form = nullptr;
  return true;
}
