#include "core/URegistryUtil.h"

std::string ReadRegString(std::string_view key, std::string_view valueName) {
  TRegistry registry;
  if (!registry.OpenKey(key, true)) return std::string();
  if (!registry.ValueExists(valueName)) {
    try {
      registry.WriteString(valueName, "");
    } catch (const ERegistryException&) {
      // A registry that cannot be written still reads as empty.
    }
    return std::string();
  }
  return registry.ReadString(valueName);
}
