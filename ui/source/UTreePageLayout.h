#pragma once
// The work area the XML and JSON pages share: data file, node tree, data
// level, "show as" choice, preview grid and file text.
#include <QWidget>

void LayOutTreePage(QWidget* workArea, bool valueNode);
