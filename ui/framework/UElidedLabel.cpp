/*
 * Takes over the measuring, painting and tooltip of a QLabel so that its text is cut to the width
 * at hand. Painting and the tooltip check both go through ShownText, so they agree on whether the
 * text is cut.
 */
#include "ui/framework/UElidedLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

TElidedLabel::TElidedLabel(const QString& roomFor, QWidget* parent) : QLabel(parent), FRoomFor(roomFor) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
}

QSize TElidedLabel::minimumSizeHint() const {
  const QMargins m = contentsMargins();
  const int room = fontMetrics().horizontalAdvance(FRoomFor) + 2 * margin() + m.left() + m.right();
  return QSize(room, QLabel::minimumSizeHint().height());
}

QString TElidedLabel::ShownText() const {
  // Takes off the same margins as paintEvent; a label narrower than its margins counts as width 0.
  return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, contentsRect().width() - 2 * margin()));
}

void TElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  style()->drawItemText(&painter, r, int(alignment()), palette(), isEnabled(), ShownText(), foregroundRole());
}

bool TElidedLabel::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
    // The whole text when it is drawn cut; no tooltip otherwise.
    auto* help = static_cast<QHelpEvent*>(event);
    if (ShownText() != text()) QToolTip::showText(help->globalPos(), text(), this);
    else QToolTip::hideText();
    // Handled even when nothing is shown; a tooltip set explicitly goes to QLabel instead.
    return true;
  }
  return QLabel::event(event);
}
