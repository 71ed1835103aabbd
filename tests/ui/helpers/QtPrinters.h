#pragma once
// How the window tests' failures show Qt values: a rectangle as
// "QRect(x,y wxh)", a text as its characters in quotes (not as the bytes of
// the object). Every window test program includes this header first (see
// tests/CMakeLists.txt), so that gtest finds the printers wherever a check
// compares such values.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QRect& r, std::ostream* os) {
  *os << "QRect(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
}
inline void PrintTo(const QSize& s, std::ostream* os) { *os << "QSize(" << s.width() << "x" << s.height() << ")"; }
inline void PrintTo(const QPoint& p, std::ostream* os) { *os << "QPoint(" << p.x() << "," << p.y() << ")"; }
