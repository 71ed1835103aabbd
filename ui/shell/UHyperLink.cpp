/*
 * Turns a label into a link for mouse and keyboard. Both inputs meet in Activate, which runs the
 * owner's OnClick or else opens URL. A failure can come at once, as OpenLink's result, or later
 * through its callback, and either one takes the visited colour back.
 */
#include "ui/shell/UHyperLink.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionFocusRect>

#include "ui/framework/UQtUIServices.h"

THyperLink::THyperLink(QWidget* parent) : QLabel(parent) {
  setCursor(Qt::PointingHandCursor);
  QFont f = font();
  f.setUnderline(true);
  setFont(f);
  SetColour("blue");
  setFocusPolicy(Qt::StrongFocus);
}

void THyperLink::SetColour(const char* colour) { setStyleSheet(QString("color: %1;").arg(colour)); }

void THyperLink::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // Releasing the button outside the label cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Activate();
}

void THyperLink::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // The keypad's Enter carries KeypadModifier, so that one is let through; Ctrl+Enter and the
      // like go on to QLabel.
      if (event->modifiers() & ~Qt::KeypadModifier) break;
      event->accept();
      Activate();
      return;
    default:
      break;
  }
  QLabel::keyPressEvent(event);
}

void THyperLink::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (!hasFocus()) return;
  QPainter painter(this);
  QStyleOptionFocusRect option;
  option.initFrom(this);
  option.rect = contentsRect();
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

void THyperLink::Activate() {
  if (OnClick) {
    OnClick();
  } else {
    LinkClick();
  }
}

void THyperLink::LinkClick() {
  if (URL.empty()) return;
  // Marked before the opening, so that a failure reported during or after the call has the last
  // word on the colour.
  SetVisited(true);
  if (OpenLink(URL) != 0) SetVisited(false);
}

void THyperLink::SetVisited(bool visited) {
  FVisited = visited;
  SetColour(visited ? "purple" : "blue");
}

std::string THyperLink::OpenFailureText(int status) {
  // The exit statuses of xdg-open: 2 the file does not exist, 3 no program
  // for it; anything else (a bad call, a failed action, not started).
  switch (status) {
    case 0:
      return std::string();
    case 2:
      return "The specified file was not found.";
    case 3:
      return "There is no application associated with the given filename extension.";
    default:
      return "Unknownrror in ShellExecte.";
  }
}

int THyperLink::OpenLink(const std::string& address) {
  // The opener may end after the label is gone. The message still shows then; only the colour
  // change is skipped.
  QPointer<THyperLink> self(this);
  return QtUIServices().OpenDocument(address, [self](int status) {
    QtUIServices().ShowMessage(OpenFailureText(status));
    if (self) self->SetVisited(false);
  });
}
