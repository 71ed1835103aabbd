#pragma once
// The registry of the program's classes by qualified name ("U" + Name + ".T"
// + Name): each module registers its classes from its registration function at
// start-up; objects are then created by name.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/UObject.h"
#include "core/USysUtils.h"

// No class is registered under the name: "Can not find class type: " + the
// qualified name (the windows say of such a command that it is not in this
// build).
BRINDLECAST_DECLARE_EXCEPTION(EClassNotFound, Exception);

class TRttiUtil {
 public:
  using TFactory = std::function<std::unique_ptr<TObject>()>;

  // A later registration under the same name replaces the earlier one.
  static void RegisterClass(std::string qualifiedName, TFactory factory);
  template <class T>
  static void RegisterClass(std::string qualifiedName) {
    RegisterClass(std::move(qualifiedName), [] { return std::unique_ptr<TObject>(new T()); });
  }
  // Registers T under "U" + Name + ".T" + Name, taken from its class name "TName".
  template <class T>
  static void RegisterClass() {
    RegisterClass<T>(QualifiedClassName(TypeNameOf<T>()));
  }
  static void UnregisterClass(std::string_view qualifiedName);
  static bool IsRegistered(std::string_view qualifiedName);

  // "TFoo" gives "UFoo.TFoo"; any other name gives "U" + name + ".T" + name.
  static std::string QualifiedClassName(std::string_view className);

  // A name not registered: the error line "Can not find class type: " + name
  // on "Global", then EClassNotFound with the same text.
  static std::unique_ptr<TObject> CreateObject(std::string_view qualifiedName);

  // CreateObject, then the check that the object is a Base: else
  // EInvalidCast "Cast Error: TObject to " + Base's name + ", Real type: " +
  // the object's class name.
  template <class Base>
  static std::unique_ptr<Base> CreateAs(std::string_view qualifiedName) {
    return OwnedAs<Base>(CreateObject(qualifiedName));
  }

  // The object, owned as a Base: else EInvalidCast with CastErrorText's
  // text ("nil" as the real type when there is no object).
  template <class Base>
  static std::unique_ptr<Base> OwnedAs(std::unique_ptr<TObject> object) {
    if (auto* typed = dynamic_cast<Base*>(object.get())) {
      object.release();
      return std::unique_ptr<Base>(typed);
    }
    throw EInvalidCast(CastErrorText(TypeNameOf<Base>(), object ? object->ClassName() : std::string("nil")));
  }

  template <class T>
  static std::string GetTypeName(const T&) {
    return TypeNameOf<T>();
  }

  struct TPackage {
    std::string Name;                 // module name ("UFoo")
    std::vector<std::string> Classes; // class names ("TFoo")
  };
  // The modules with the classes each registered, sorted by module name.
  static std::vector<TPackage> GetPackages();

  static std::string CastErrorText(std::string_view to, std::string_view realType);
};
