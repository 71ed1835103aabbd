/*
 * Turns run-time type names into readable ones through the C++ ABI demangler, and returns the
 * mangled name unchanged when demangling fails.
 */
#include "core/UObject.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

std::string DemangleTypeName(const char* mangled) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

std::string TObject::ClassName() const { return DemangleTypeName(typeid(*this).name()); }
