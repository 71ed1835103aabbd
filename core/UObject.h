#pragma once
// Root of the classes that are created by name, described by class name or
// checked by type at run time.
#include <string>
#include <typeinfo>

class TObject {
 public:
  TObject() = default;
  virtual ~TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;

  // The class's own name ("TGridDataConverter"), taken from the run-time
  // type; descendants need not override it.
  virtual std::string ClassName() const;
};

// The readable name of a C++ type (global-namespace classes give their bare
// name, e.g. "TDataReader").
std::string DemangleTypeName(const char* mangled);

template <class T>
std::string TypeNameOf() {
  return DemangleTypeName(typeid(T).name());
}
