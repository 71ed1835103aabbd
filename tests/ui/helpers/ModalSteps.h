#pragma once
// Drives modal windows from the event loop: a step runs once a modal window
// is shown and answers true when it is done with it (false: run again on the
// next modal window or the next tick).
#include <QWidget>
#include <functional>
#include <string>

void WhenModal(const std::function<bool(QWidget* modal)>& step);

// Watches the modal windows for the rest of the program: one that stays the
// active modal window for `limitMs` (nothing answers it, so whoever waits
// behind it would wait forever) is reported through `stuck`, with its class,
// title and text, and then closed.
void WatchModals(int limitMs, const std::function<void(const std::string& report)>& stuck);

// The class, title and text of a window, as a report names it.
std::string DescribeModal(QWidget* modal);
