/*
 * Shows a timed label inside its parent page. ShowHint sizes the label before Place, which needs
 * the final width and height, and restarts the single-shot timer that ends in CancelHint.
 */
#include "ui/framework/UBalloonHint.h"

#include <algorithm>

TBalloonHint::TBalloonHint(QWidget* parent) : QLabel(parent) {
  setWordWrap(false);
  setMargin(6);
  setFrameShape(QFrame::Box);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(255, 255, 225));
  p.setColor(QPalette::WindowText, Qt::black);
  setPalette(p);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  hide();
  FTimer.setSingleShot(true);
  connect(&FTimer, &QTimer::timeout, this, [this] { CancelHint(); });
}

void TBalloonHint::ShowHint(QWidget* at, const QString& text, int milliseconds) {
  FAt = at;
  FDuration = milliseconds;
  setText(text);
  adjustSize();
  Place();
  raise();
  show();
  FShowing = true;
  FTimer.start(milliseconds);
}

void TBalloonHint::CancelHint() {
  FTimer.stop();
  FShowing = false;
  hide();
}

void TBalloonHint::Place() {
  QWidget* page = parentWidget();
  if (!page || !FAt) return;
  // The control's lower right corner, kept inside the page.
  QPoint corner = FAt->mapTo(page, QPoint(FAt->width() * 3 / 4, FAt->height()));
  // On a page 300 wide, a hint 120 wide gets x of at most 180. A hint wider than the page gets 0,
  // as the inner max keeps clamp's upper bound from going negative.
  const int x = std::clamp(corner.x(), 0, std::max(0, page->width() - width()));
  const int y = std::clamp(corner.y() + 2, 0, std::max(0, page->height() - height()));
  move(x, y);
}
