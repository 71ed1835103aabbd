#pragma once
// A label that opens its address with the desktop when clicked: blue and
// underlined, purple once visited, a readable message for each way the
// desktop's opener can fail.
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
  // Nothing when URL is empty; else OpenLink(URL) and, when it opened, the
  // visited colour.
  void LinkClick();
  // The desktop's open action on the address: answers the opener's exit
  // status (0: opened) after showing the message of a failure.
  int OpenLink(const std::string& address);
  // The message for an opener exit status; "" for 0.
  static std::string OpenFailureText(int status);
  bool Visited() const { return FVisited; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void SetColour(const char* colour);
  bool FVisited = false;
};
