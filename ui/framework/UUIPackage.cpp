/*
 * Searches everything below an owner, at any depth, for an object name; the raising form adds only
 * the error.
 */
#include "ui/framework/UUIPackage.h"

QObject* FindComponentOrNil(QObject* owner, const std::string& name) {
  if (!owner) return nullptr;
  const QString wanted = QString::fromStdString(name);
  const QList<QObject*> all = owner->findChildren<QObject*>();
  for (QObject* o : all)
    if (o->objectName().compare(wanted, Qt::CaseInsensitive) == 0) return o;
  return nullptr;
}

QObject* FindComponentOrRaise(QObject* owner, const std::string& name) {
  if (QObject* found = FindComponentOrNil(owner, name)) return found;
  // A null owner ends here too, and the message then shows an empty owner name.
  const std::string ownerName = owner ? owner->objectName().toStdString() : std::string();
  throw Exception("Can not find '" + name + "' in '" + ownerName + "'");
}
