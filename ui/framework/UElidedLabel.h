#pragma once
// A label for a value of any length beside other controls (a file's size,
// a record path, a count): its minimum width is the room for a given
// sample text, never its own text, so a long value never widens its page or
// window. A text wider than the label is drawn elided at its end, and the
// whole text is the label's tooltip then. text() is always the whole text.
#include <QLabel>
#include <QString>

class TElidedLabel : public QLabel {
  Q_OBJECT
 public:
  // `roomFor`: the text whose width the label keeps at least.
  explicit TElidedLabel(const QString& roomFor, QWidget* parent = nullptr);

  QSize minimumSizeHint() const override;
  // The text as it is drawn at the label's width.
  QString ShownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QString FRoomFor;
};
