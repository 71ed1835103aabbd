#pragma once
// A label that opens its address with the desktop when clicked: blue and
// underlined, purple once visited, a readable message for each way the
// desktop's opener can fail. Tab reaches it; Enter or Space clicks it.
#include <QLabel>
#include <QMouseEvent>
#include <functional>
#include <string>

class THyperLink : public QLabel {
  Q_OBJECT
 public:
  explicit THyperLink(QWidget* parent = nullptr);
  std::string URL;
  // When set, a click runs this instead of LinkClick (a form that decides
  // what the caption means).
  std::function<void()> OnClick;
  // Nothing when URL is empty; else OpenLink(URL) and the visited colour,
  // which goes again when the opener fails.
  void LinkClick();
  // The desktop's open action on the address, not waited for: answers 0
  // when the opener started; a failure it ends with shows its message then.
  int OpenLink(const std::string& address);
  // The message for an opener exit status; "" for 0.
  static std::string OpenFailureText(int status);
  bool Visited() const { return FVisited; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // What a click does: OnClick when set, else LinkClick.
  void Activate();
  void SetColour(const char* colour);
  void SetVisited(bool visited);
  bool FVisited = false;
};
