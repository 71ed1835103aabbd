#pragma once
// A balloon hint: a short reminder shown in a pale box just below and to the
// right of a control, on top of the control's page, until its time runs out
// or it is cancelled. It lives inside the page's window (not as a window of
// its own), so it never takes the focus and shows in pictures of the page.
#include <QLabel>
#include <QPointer>
#include <QTimer>

class TBalloonHint : public QLabel {
  Q_OBJECT
 public:
  explicit TBalloonHint(QWidget* parent = nullptr);

  // Shows the text below right of `at` for `milliseconds` (a hint already
  // shown is replaced).
  void ShowHint(QWidget* at, const QString& text, int milliseconds);
  // Hides the hint at once.
  void CancelHint();
  bool Showing() const { return isVisible() || FShowing; }
  // The time the hint shown last was given.
  int Duration() const { return FDuration; }
  QWidget* ShownAt() const { return FAt; }

 private:
  void Place();
  QTimer FTimer;
  QPointer<QWidget> FAt;
  int FDuration = 0;
  bool FShowing = false;  // shown while its page is hidden
};
