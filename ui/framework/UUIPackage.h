#pragma once
// Controls found by name on a page, and the packages that keep them.
//
// Every control, action, menu and image of a page carries its component name
// as objectName(); a page's own name is its class name without the "T". The
// lookup runs on the page and ignores letter case.
#include <QObject>
#include <QWidget>
#include <string>

#include "core/UException.h"
#include "core/UObject.h"
#include "core/URttiUtil.h"

// The object named `name` below `owner`; raises "Can not find '" + name +
// "' in '" + the owner's name + "'" when there is none.
QObject* FindComponentOrRaise(QObject* owner, const std::string& name);
// The object or nullptr.
QObject* FindComponentOrNil(QObject* owner, const std::string& name);

// The typed control; the lookup error when it is missing, a cast error when it
// is of another kind.
template <class T>
T* FindControl(QObject* owner, const std::string& name) {
  QObject* found = FindComponentOrRaise(owner, name);
  if (auto* typed = qobject_cast<T*>(found)) return typed;
  throw EInvalidCast("Cast Error: " + std::string(found->metaObject()->className()) + " to " +
                     T::staticMetaObject.className() + ", Real type: " + found->metaObject()->className());
}
template <class T>
T* FindControlOrNil(QObject* owner, const std::string& name) {
  return qobject_cast<T*>(FindComponentOrNil(owner, name));
}

// Finds the controls of one part of a step on a page and keeps references to
// them (the page owns the controls).
class TUIPackage : public TObject {
 public:
  // Looks the package's controls up on the page; nothing here.
  virtual void Bind(QWidget* page) { (void)page; }
};

// The part package of one step; an instance of this class itself is an empty
// part that binds nothing.
class TPartUIPackage : public TUIPackage {};

// The checked cast of UI parts and models: the object as T, or EInvalidCast
// "Cast Error: " + From + " to " + T + ", Real type: " + its class.
template <class T, class From>
T& CheckedCast(From& object) {
  if (auto* typed = dynamic_cast<T*>(&object)) return *typed;
  throw EInvalidCast(
      "Cast Error: " + TypeNameOf<From>() + " to " + TypeNameOf<T>() + ", Real type: " + object.ClassName());
}
