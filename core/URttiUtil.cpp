/*
 * Keeps a process-wide map from qualified class names to factories and creates objects from it.
 * Registration, lookup and listing share one mutex, held just while the map is in use.
 * CreateObject calls the factory after releasing it, and logs a missing name before raising the
 * exception.
 */
#include "core/URttiUtil.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "core/ULog.h"

namespace {
struct TClassRegistry {
  std::mutex Mutex;
  std::map<std::string, TRttiUtil::TFactory, std::less<>> Factories;
};
TClassRegistry& Registry() {
  // Created by the first call and not deleted, so the registry works whatever the order in which
  // static objects are built and destroyed.
  static TClassRegistry* registry = new TClassRegistry;
  return *registry;
}
}  // namespace

void TRttiUtil::RegisterClass(std::string qualifiedName, TFactory factory) {
  TClassRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.Mutex);
  r.Factories[std::move(qualifiedName)] = std::move(factory);
}

void TRttiUtil::UnregisterClass(std::string_view qualifiedName) {
  TClassRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.Mutex);
  auto it = r.Factories.find(qualifiedName);
  if (it != r.Factories.end()) r.Factories.erase(it);
}

bool TRttiUtil::IsRegistered(std::string_view qualifiedName) {
  TClassRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.Mutex);
  return r.Factories.find(qualifiedName) != r.Factories.end();
}

std::string TRttiUtil::QualifiedClassName(std::string_view className) {
  std::string name(className);
  // A lone "T" keeps its letter and gives "UT.TT"; "Foo" and "TFoo" both give "UFoo.TFoo".
  if (name.size() > 1 && name[0] == 'T') name.erase(0, 1);
  return "U" + name + ".T" + name;
}

std::unique_ptr<TObject> TRttiUtil::CreateObject(std::string_view qualifiedName) {
  // A copy stays usable if another thread unregisters the class meanwhile, and calling it outside
  // the lock lets a constructor use this registry without deadlock.
  TFactory factory;
  {
    TClassRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.Mutex);
    auto it = r.Factories.find(qualifiedName);
    if (it != r.Factories.end()) factory = it->second;
  }
  if (!factory) {
    std::string text = "Can not find class type: " + std::string(qualifiedName);
    TLog::GetGlobalLogger().Error(text);
    throw EClassNotFound(text);
  }
  return factory();
}

std::string TRttiUtil::CastErrorText(std::string_view to, std::string_view realType) {
  return "Cast Error: TObject to " + std::string(to) + ", Real type: " + std::string(realType);
}

std::vector<TRttiUtil::TPackage> TRttiUtil::GetPackages() {
  std::vector<TPackage> packages;
  TClassRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.Mutex);
  for (const auto& [name, factory] : r.Factories) {
    size_t dot = name.find('.');
    std::string module = dot == std::string::npos ? std::string() : name.substr(0, dot);
    std::string cls = dot == std::string::npos ? name : name.substr(dot + 1);
    // The sorted map puts names with the same "UFoo." prefix side by side, so comparing with the
    // last package groups them.
    if (packages.empty() || packages.back().Name != module) packages.push_back(TPackage{module, {}});
    packages.back().Classes.push_back(cls);
  }
  return packages;
}
