#pragma once
// Small helpers the page forms lay out their work areas with.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include "ui/framework/UGrid.h"

// Creates a named control of type T in the parent.
template <class T, class... Args>
T* NewControl(const char* name, QWidget* parent, Args&&... args) {
  auto* control = new T(std::forward<Args>(args)..., parent);
  control->setObjectName(name);
  return control;
}

// A grid layout for a page's work area with the pages' margins.
QGridLayout* NewWorkGrid(QWidget* workArea);
