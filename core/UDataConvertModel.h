#pragma once
// Base of every option model: a piece of a session's configuration that
// writes its keys into one section of a session file and reads them back.
//
// Models write their keys with TIniFile on the file name as given (Booleans
// "1"/"0", integers decimal) and read them with TMyIniFile on the file name
// expanded to a full path (ExpandFileName); a missing key gives the model's
// default.
#include <string>

#include "core/UObject.h"
#include "core/USysUtils.h"

class TDataConvertModel : public TObject {
 public:
  virtual void SaveToFile(const std::string& fileName, const std::string& section) = 0;
  virtual void LoadFromFile(const std::string& fileName, const std::string& section) = 0;
  // Raises EInvalidCast when `other` is not of this model's class (or a
  // descendant). Text comparisons are case-sensitive.
  virtual bool Equals(const TDataConvertModel& other) const = 0;
  // Recomputes what the model derives from its settings.
  virtual void Refresh() {}
  // "DataConvertModel class " + the class name.
  virtual std::string GetDescription() const;

 protected:
  // `other` as T, or EInvalidCast("Invalid class typecast").
  template <class T>
  static const T& CastModel(const TDataConvertModel& other) {
    const T* p = dynamic_cast<const T*>(&other);
    if (!p) RaiseInvalidModelCast();
    return *p;
  }
  [[noreturn]] static void RaiseInvalidModelCast();
};
