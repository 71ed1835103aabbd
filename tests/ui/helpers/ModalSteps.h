#pragma once
// Drives modal windows from the event loop: a step runs once a modal window
// is shown and answers true when it is done with it (false: run again on the
// next modal window or the next tick).
#include <QWidget>
#include <functional>

void WhenModal(const std::function<bool(QWidget* modal)>& step);
