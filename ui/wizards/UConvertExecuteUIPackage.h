#pragma once
// The run page's parts: the progress display with its output box, and the
// View button beside it.
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <memory>

#include "ui/framework/UUIPackage.h"

class TOutputUIPackage : public TPartUIPackage {
 public:
  void Bind(QWidget* page) override;
  QProgressBar* pbConvert = nullptr;
  QLabel* lblMessage = nullptr;
  QLabel* lblNotify = nullptr;
  QLabel* lblPercent = nullptr;
  QPlainTextEdit* memOutput = nullptr;
};

class TConvertExecuteUIPackage : public TPartUIPackage {
 public:
  TConvertExecuteUIPackage() : OutputPackage(std::make_unique<TOutputUIPackage>()) {}
  // The output part first, then btnView.
  void Bind(QWidget* page) override;
  // The View button reads "View Last" (the many-collection wizard).
  void SetViewLastCaption();
  std::unique_ptr<TOutputUIPackage> OutputPackage;
  QPushButton* btnView = nullptr;

 private:
  bool FViewLast = false;
};
