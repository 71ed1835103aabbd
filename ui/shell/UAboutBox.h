#pragma once
// The about box: product name with the program's architecture, copyright,
// a comment, the version label and a support or home-page link.
// TAboutBoxDialog holds the texts its caller gives and shows the box.
#include <QDialog>
#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <string>

#include "ui/shell/UHyperLink.h"
#include "ui/shell/UVersionLabel.h"

class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutBox(QWidget* parent = nullptr);
  // "Homepage:" opens the link's caption, "Support:" "mailto:" + it.
  void HyperLink1Click();

  QLabel* ProgramIcon;
  QLabel* ProductName;
  QLabel* Copyright;
  QLabel* Comments;
  QLabel* HyperType;
  TVersionLabel* VersionLabel1;
  THyperLink* HyperLink1;
  QPushButton* OKButton;
};

class TAboutBoxDialog : public QObject {
  Q_OBJECT
 public:
  explicit TAboutBoxDialog(QObject* parent = nullptr) : QObject(parent) {}
  // Shows the box modally; answers true.
  bool Execute();

  std::string ProductName;
  std::string Copyright;
  std::string Comments;
  std::string HyperType;
  std::string URL;
  // While the box is shown (for tests and screenshots).
  TAboutBox* Form = nullptr;
};
