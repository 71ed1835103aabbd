/*
 * Gives a page's work area its grid, with fixed margins and spacing.
 */
#include "ui/framework/UPageLayout.h"

QGridLayout* NewWorkGrid(QWidget* workArea) {
  auto* grid = new QGridLayout(workArea);
  grid->setContentsMargins(14, 12, 14, 12);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(8);
  return grid;
}
