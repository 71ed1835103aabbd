/*
 * Shows a copy of the debug log in a read-only, unwrapped memo; ShowDebugLog fills it, and lines
 * logged later need another call.
 */
#include "ui/shell/ULogViewerForm.h"

#include <QVBoxLayout>

#include "core/UDebugHelper.h"

TLogViewerForm::TLogViewerForm(QWidget* parent) : QDialog(parent) {
  setObjectName("LogViewerForm");
  setWindowTitle("Log");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  memLog = new QPlainTextEdit(this);
  memLog->setObjectName("memLog");
  memLog->setReadOnly(true);
  memLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  memLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont mono("DejaVu Sans Mono");
  mono.setStyleHint(QFont::Monospace);
  memLog->setFont(mono);
  layout->addWidget(memLog);
  resize(720, 480);
}

void TLogViewerForm::ShowDebugLog() { memLog->setPlainText(QString::fromStdString(TDebugHelper::GetLogText())); }

// The size is settled by now. With the owner's centre at 800, 500, a 720 by 480 dialog has its own
// centre at 359, 239 and moves to 441, 261.
void TLogViewerForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Centred on its owner.
  if (QWidget* owner = parentWidget()) move(owner->geometry().center() - rect().center());
}
