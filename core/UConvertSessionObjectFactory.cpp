/*
 * Creates the objects a convert session is made of, choosing each class by name from the convert
 * types. Per-factory tables, filled once by AfterConstruction, map extensions, source types and
 * destination types to names and settings; a process-wide registry under a lock maps class names
 * to creators. Objects that depend on how many sources and destinations there are get their class
 * from ModeOf, while those that depend on the data type go through NewByKind. Session files take a
 * third path: their types are read first, a session is built for those types, and only then is the
 * file loaded into it.
 */
#include "core/UConvertSessionObjectFactory.h"

#include <mutex>

#include "core/UConvertSession.h"
#include "core/UConvertSessionExecutor.h"
#include "core/UDestOptions.h"
#include "core/UDestSetOptions.h"
#include "core/UFileUtil.h"
#include "core/UItemMapOptions.h"
#include "core/ULog.h"
#include "core/UMyIniFile.h"
#include "core/UOutputer.h"
#include "core/URttiUtil.h"
#include "core/USourceOptions.h"
#include "core/USourceSetOptions.h"
#include "core/USysUtils.h"

namespace {

// What an object of a class kind must derive from: Check tests the object, and BaseName is only
// the name put into the error text when the test fails.
struct TKindBase {
  std::string BaseName;
  TConvertSessionObjectFactory::TKindCheck Check;
};

// Shared by every factory in the process. Lock guards both maps; code that needs an entry copies
// it out and uses the copy after unlocking.
struct TRegistries {
  std::mutex Lock;
  std::map<std::string, TSessionObjectCreator> Creators;
  std::map<std::string, TKindBase> KindBases;
};

// Built on first use and not deleted, so creators can be registered from static initializers of
// other units and still be found while the program exits, whatever the order of construction and
// destruction.
TRegistries& Registries() {
  static TRegistries* registries = [] {
    auto* r = new TRegistries();
    r->KindBases["SourceOptions"] = {"TSourceOptions",
                                     [](const TObject& o) { return dynamic_cast<const TSourceOptions*>(&o) != nullptr; }};
    r->KindBases["DestOptions"] = {"TDestOptions",
                                   [](const TObject& o) { return dynamic_cast<const TDestOptions*>(&o) != nullptr; }};
    // Classes of these three kinds need no narrower base in common, so being a TDataConvertModel
    // is enough.
    for (const char* kind : {"SourceSetChoiceOptions", "FileExportOptions", "DestSetContainOptions"})
      r->KindBases[kind] = {"TDataConvertModel", [](const TObject& o) {
                              return dynamic_cast<const TDataConvertModel*>(&o) != nullptr;
                            }};
    return r;
  }();
  return *registries;
}

// The built-in class of a class kind: its default class name and the
// argument it is created with.
struct TKindDefault {
  const char* Kind;
  const char* DefaultName;
  bool OriginArgument;  // type + "_Origin" instead of the type
};
// NewByKind uses a row only when both the kind and the looked-up class name match it. Names stand
// here without the leading T, as in the type class tables; the T is added when the creator is
// asked for.
constexpr TKindDefault KindDefaults[] = {
    {"SourceUIPackage", "ShowDataSourceUIPackage", true},
    {"SourceController", "ShowDataSourceController", true},
    {"DestUIPackage", "FileDestUIPackage", false},
    {"DestOptions", "FileDestOptions", false},
    {"DestController", "FileDestController", false},
    {"DestSetContainUIPackage", "FolderContainUIPackage", false},
    {"DestSetContainOptions", "FolderContainOptions", false},
    {"DestSetContainController", "FolderContainController", false},
};

// Not owned. Set and read without a lock, unlike the registries.
TConvertSessionObjectFactory* GSessionObjectFactory = nullptr;

}  // namespace

TConvertSessionObjectFactory* SessionObjectFactory() { return GSessionObjectFactory; }
void SetSessionObjectFactory(TConvertSessionObjectFactory* factory) { GSessionObjectFactory = factory; }

TConvertSessionObjectFactory::TConvertSessionObjectFactory() = default;

TConvertSessionObjectFactory::~TConvertSessionObjectFactory() {
  // Only the current factory clears the pointer, so destroying some other factory leaves the
  // current one reachable.
  if (GSessionObjectFactory == this) GSessionObjectFactory = nullptr;
}

// Fills the tables on first need: the lookups that read them call it at their start, and later
// calls return at once. Each table is cleared before its Register step, so an entry added to a
// factory before this has run is lost; call this first when registering from outside.
void TConvertSessionObjectFactory::AfterConstruction() {
  if (FConstructed) return;
  // Set before the Register steps, so that a step which itself uses a lookup comes back here and
  // returns instead of recursing without end.
  FConstructed = true;
  FFileExts.clear();
  RegisterFileExts();
  FSessionFileSettings.clear();
  RegisterSessionFileSettings();
  FFormClasses.clear();
  RegisterForms();
  FSourceTypeClasses.clear();
  FDestTypeClasses.clear();
  FDestSessionKeys.clear();
  RegisterTypeClasses();
}

// ---- registration

void TConvertSessionObjectFactory::RegisterFileExt(const std::string& ext, const std::string& convertType) {
  // Extensions are compared without regard to case. Registering one again replaces its convert
  // type but keeps its place, so FileExts lists the extensions in the order they were first
  // registered.
  for (auto& [name, value] : FFileExts) {
    if (SameText(name, ext)) {
      value = convertType;
      return;
    }
  }
  FFileExts.emplace_back(ext, convertType);
}

void TConvertSessionObjectFactory::RegisterSessionFileSetting(const std::string& convertType,
                                                              const TSessionFileSetting& setting) {
  // Unlike extensions, convert types are matched by exact case here and in GetSessionFileSetting.
  FSessionFileSettings[convertType] = setting;
}

void TConvertSessionObjectFactory::RegisterForm(const std::string& name, const std::string& className) {
  FFormClasses[name] = className;
}

namespace {
// Sets the class of a type within one class kind. A type already listed, in whatever case, gets
// the new class in place, so a later registration overrides an earlier one instead of adding a row
// that the lookup would not reach.
void SetTypeClass(std::vector<std::pair<std::string, std::string>>& list, const std::string& type,
                  const std::string& className) {
  for (auto& [name, value] : list) {
    if (SameText(name, type)) {
      value = className;
      return;
    }
  }
  list.emplace_back(type, className);
}
}  // namespace

void TConvertSessionObjectFactory::RegisterSourceTypeClass(const std::string& sourceType,
                                                           const std::string& classKind,
                                                           const std::string& className) {
  // The first registration for a class kind creates its list; LookupTypeClass reports a kind
  // without a list as an error of its own.
  SetTypeClass(FSourceTypeClasses[classKind], sourceType, className);
}

void TConvertSessionObjectFactory::RegisterDestTypeClass(const std::string& destType, const std::string& classKind,
                                                         const std::string& className) {
  SetTypeClass(FDestTypeClasses[classKind], destType, className);
}

void TConvertSessionObjectFactory::RegisterDestSessionKeys(const std::string& destType,
                                                           std::vector<TRequiredKey> keys) {
  // Replaces the whole list for the type, so pass all its keys at once. CheckSessionFile demands
  // these keys of a session file that writes to this type.
  FDestSessionKeys[destType] = std::move(keys);
}

// The name is the full class name with its T, matched by exact case, and the last registration
// under a name wins. The creator becomes available to all factories, not just to this one.
void TConvertSessionObjectFactory::RegisterCreator(const std::string& className, TSessionObjectCreator creator) {
  TRegistries& r = Registries();
  std::lock_guard<std::mutex> guard(r.Lock);
  r.Creators[className] = std::move(creator);
}

void TConvertSessionObjectFactory::UnregisterCreator(const std::string& className) {
  TRegistries& r = Registries();
  std::lock_guard<std::mutex> guard(r.Lock);
  r.Creators.erase(className);
}

bool TConvertSessionObjectFactory::HasCreator(const std::string& className) {
  TRegistries& r = Registries();
  std::lock_guard<std::mutex> guard(r.Lock);
  return r.Creators.count(className) != 0;
}

// Replaces the rule for a kind, including the built-in ones set up in Registries. A kind with no
// rule, or with an empty check, is not tested by NewByKind.
void TConvertSessionObjectFactory::RegisterKindBase(const std::string& classKind, const std::string& baseName,
                                                    TKindCheck check) {
  TRegistries& r = Registries();
  std::lock_guard<std::mutex> guard(r.Lock);
  r.KindBases[classKind] = {baseName, std::move(check)};
}

// Creates an object through its registered creator, or logs and raises EClassNotFound; it does not
// return null. Callers such as NewByKind rely on that.
std::unique_ptr<TObject> TConvertSessionObjectFactory::CreateByClassName(const std::string& className,
                                                                         TSessionObjectArgs args) {
  TSessionObjectCreator creator;
  {
    TRegistries& r = Registries();
    std::lock_guard<std::mutex> guard(r.Lock);
    auto it = r.Creators.find(className);
    // Copied so that the creator runs after the lock is released. Creators may build further
    // objects through the factory, which would lock the same non-recursive mutex again and hang.
    if (it != r.Creators.end()) creator = it->second;
  }
  // Set on this call's own copy of the arguments, so callers need not fill in Factory and cannot
  // pass a different one.
  args.Factory = this;
  std::unique_ptr<TObject> object = creator ? creator(args) : nullptr;
  // A class without a creator and a creator that returned nothing end in the same error.
  if (!object) {
    const std::string text = "Can not find class type: " + TRttiUtil::QualifiedClassName(className);
    TLog::GetGlobalLogger().Error(text);
    throw EClassNotFound(text);
  }
  return object;
}

// CreateByClassName with a check that the object really is a T. Ownership moves to the typed
// pointer only after the cast succeeded; on failure the object is still held by the first pointer,
// which names it in the error and then destroys it.
template <class T>
std::unique_ptr<T> TConvertSessionObjectFactory::CreateAs(const std::string& className, TSessionObjectArgs args) {
  std::unique_ptr<TObject> object = CreateByClassName(className, std::move(args));
  if (auto* typed = dynamic_cast<T*>(object.get())) {
    object.release();
    return std::unique_ptr<T>(typed);
  }
  throw EInvalidCast(TRttiUtil::CastErrorText(TypeNameOf<T>(), object->ClassName()));
}

// ---- lookups

std::string TConvertSessionObjectFactory::LookupTypeClass(std::map<std::string, TTypeClassList>& table,
                                                          const std::string& type, const std::string& classKind,
                                                          const char* operation, const char* typeLabel) {
  // The two errors below differ on purpose of diagnosis: "TryGetValue False" means that the class
  // kind has no table at all, "Result Empty" that the kind is known but gives this type no class.
  const std::string where = std::string("TConvertSessionObjectFactory.") + operation;
  auto it = table.find(classKind);
  if (it == table.end())
    throw Exception(where + " TryGetValue False Error " + typeLabel + "/ClassType: " + type + "/" + classKind);
  // Csv and Tsv have no rows of their own and share the classes of Txt: "Csv" with kind
  // "SourceOptions" finds the class registered for "Txt". Error texts still show the type that was
  // asked for, and a row registered under "Csv" would not be found.
  const std::string key = (type == "Csv" || type == "Tsv") ? std::string("Txt") : type;
  std::string className;
  for (const auto& [name, value] : it->second) {
    if (SameText(name, key)) {
      className = value;
      break;
    }
  }
  if (className.empty())
    throw Exception(where + " Result Empty Error " + typeLabel + "/ClassType: " + type + "/" + classKind);
  return className;
}

// Raises for an unknown type or kind instead of answering an empty name. CheckSessionFile makes
// use of this to find out whether a type is known.
std::string TConvertSessionObjectFactory::GetSourceTypeClass(const std::string& sourceType,
                                                             const std::string& classKind) {
  AfterConstruction();
  return LookupTypeClass(FSourceTypeClasses, sourceType, classKind, "GetSourceTypeClass", "SourceType");
}

std::string TConvertSessionObjectFactory::GetDestTypeClass(const std::string& destType,
                                                           const std::string& classKind) {
  AfterConstruction();
  return LookupTypeClass(FDestTypeClasses, destType, classKind, "GetDestTypeClass", "DestType");
}

TSessionFileSetting TConvertSessionObjectFactory::GetSessionFileSetting(const std::string& convertType) {
  AfterConstruction();
  auto it = FSessionFileSettings.find(convertType);
  // An unregistered convert type gets a default setting, so callers have to cope with empty
  // fields, as CheckSessionFile does for the section name.
  return it == FSessionFileSettings.end() ? TSessionFileSetting() : it->second;
}

// The extension must have the form in which it was registered; the callers here pass what
// ExtractFileExt returns. An empty answer means that the extension belongs to no session kind,
// which is what IsSessionFile tests.
std::string TConvertSessionObjectFactory::GetConvertTypeByExt(const std::string& ext) {
  AfterConstruction();
  for (const auto& [name, value] : FFileExts)
    if (SameText(name, ext)) return value;
  return std::string();
}

// The reference is to the factory's own table: it ends with the factory, and registering another
// extension may invalidate iterators into it.
const std::vector<std::pair<std::string, std::string>>& TConvertSessionObjectFactory::FileExts() {
  AfterConstruction();
  return FFileExts;
}

// Takes item types, not set types, and compares by exact case. CheckSessionFile uses it to decide
// whether a session must name a file, folder or URL to read from.
bool TConvertSessionObjectFactory::IsFileItemType(const std::string& type) {
  for (const char* t : {"Txt", "Csv", "Tsv", "Ini", "Excel", "Xml", "Json", "Rdf"})
    if (type == t) return true;
  return false;
}

std::string TConvertSessionObjectFactory::GetItemsText(const std::string& setType) {
  return GetSetItemsText(setType);
}

// Builds the unit-qualified name that TRttiUtil::CreateObject is given: "FileDestOptions" becomes
// "UFileDestOptions.TFileDestOptions".
std::string TConvertSessionObjectFactory::GetQualifiedClassName(const std::string& name) {
  return "U" + name + ".T" + name;
}

std::string TConvertSessionObjectFactory::GetOriginTypeName(const std::string& type) { return type + "_Origin"; }

// ---- sessions

std::unique_ptr<TConvertSession> TConvertSessionObjectFactory::NewSession(
    std::unique_ptr<TConvertTypeOptions> options) {
  AfterConstruction();
  // Copied before the options move into the session on the next line, after which the pointer here
  // is null.
  const std::string convertType = options->ConvertType;
  auto session = std::make_unique<TConvertSession>(std::move(options), this);
  session->ApplyFileSetting(GetSessionFileSetting(convertType));
  return session;
}

// Gives the session options of its own, so the caller's may change or go away. Just these four
// fields are carried over; a field that the session must also see has to be copied here.
std::unique_ptr<TConvertSession> TConvertSessionObjectFactory::NewSession(const TConvertTypeOptions& options) {
  auto copy = std::make_unique<TConvertTypeOptions>();
  copy->ConvertType = options.ConvertType;
  copy->SourceType = options.SourceType;
  copy->DestType = options.DestType;
  copy->SourceStoreType = options.SourceStoreType;
  return NewSession(std::move(copy));
}

std::unique_ptr<TConvertSession> TConvertSessionObjectFactory::NewConvertSessionFromFile(
    const std::string& fileName) {
  // The types have to be known before the session exists, so the file is read twice: once for its
  // types, then by Load for everything else.
  std::unique_ptr<TConvertSession> session = NewSession(ReadSessionFileTypes(fileName));
  session->Load(fileName);
  return session;
}

// Finds the types of a session file from what it stores, falling back on its extension. Both
// NewConvertSessionFromFile and CheckSessionFile come through here, so the check judges the same
// types that the load will use.
std::unique_ptr<TConvertTypeOptions> TConvertSessionObjectFactory::ReadSessionFileTypes(const std::string& fileName) {
  AfterConstruction();
  std::unique_ptr<TConvertTypeOptions> options = TConvertTypeOptions::CreateFromSessionFile(fileName);
  const std::string typeByExt = GetConvertTypeByExt(ExtractFileExt(fileName));
  if (!options) options = TConvertTypeOptions::CreateByConvertType(typeByExt);
  // Without a stored convert type the extension names it, so that the
  // session reads the section of its kind.
  if (options->ConvertType.empty()) options->ConvertType = typeByExt;
  // These two stored names do not say which file type is written, so it is read separately. If
  // that gives "Excel", "SelectFile" becomes "Excel" and "SelectFileSet" becomes "ExcelSet".
  if (options->DestType == "SelectFile")
    options->DestType = TConvertTypeOptions::ReadLegacyFileType(fileName);
  else if (options->DestType == "SelectFileSet")
    options->DestType = TConvertTypeOptions::ReadLegacyFileType(fileName) + "Set";
  return options;
}

// Tests a session file from the coarse to the fine: readable, text, has a types section, known
// types, a source, then the destination's keys. The first fault found raises ESessionFileError,
// because a later test would only give a misleading reason. When nothing is wrong it answers the
// types read; no session is created.
std::unique_ptr<TConvertTypeOptions> TConvertSessionObjectFactory::CheckSessionFile(const std::string& fileName) {
  AfterConstruction();
  // Leaves by throwing, so the code after each call can rely on the tested condition.
  auto fail = [&](const std::string& reason) {
    throw ESessionFileError("session file: " + fileName + " can not be opened: " + reason + ".");
  };
  const std::string typeByExt = GetConvertTypeByExt(ExtractFileExt(fileName));
  std::string kind = GetSessionFileSetting(typeByExt).FileFilter;
  // Keeps the part of the file filter before the bracket: a filter "Import session (*.abc)" gives
  // "Import session", and the message reads "it is no Import session file". Without a bracket the
  // whole filter is kept.
  kind = Trim(kind.substr(0, kind.find('(')));
  const std::string noSession = "it is no " + (kind.empty() ? std::string("session") : kind) + " file";
  std::string text;
  try {
    text = ReadTextFile(fileName);
  } catch (const Exception& e) {
    fail(e.Message());
  }
  // A zero byte does not occur in ordinary session text, so this catches a wrong file, such as a
  // workbook, before its content is searched for sections.
  if (text.find('\0') != std::string::npos) fail(noSession + ": it holds binary data, not text");
  const std::string typesSection = TConvertTypeOptions::FindTypesSection(text);
  if (typesSection.empty()) {
    std::string wanted = GetSessionFileSetting(typeByExt).SectionName;
    fail(noSession + ": it has no section [" + (wanted.empty() ? std::string("Import") : wanted) + "]");
  }
  std::unique_ptr<TConvertTypeOptions> options = ReadSessionFileTypes(fileName);
  // The section for the source and destination keys below, chosen by convert type. The two type
  // keys are looked up in typesSection instead, which need not be the same.
  std::string section = GetSessionFileSetting(options->ConvertType).SectionName;
  if (section.empty()) section = "Convert";
  TMyIniFile ini(ExpandFileName(fileName));
  // What is wrong with a key: missing, empty, or its value is `wrong`.
  auto keyFault = [&](const std::string& iniSection, const std::string& key, const std::string& wrong) {
    if (!ini.ValueExists(iniSection, key)) return "the key \"" + key + "\" is missing from [" + iniSection + "]";
    const std::string value = ini.ReadString(iniSection, key, "");
    if (Trim(value).empty()) return "the key \"" + key + "\" in [" + iniSection + "] is empty";
    return "the key \"" + key + "\" in [" + iniSection + "] holds \"" + value + "\", which is " + wrong;
  };
  // Classes are registered for single items, so a set type is judged by the type of its items.
  auto itemType = [](const std::string& type) { return IsSetType(type) ? GetSetItemType(type) : type; };
  auto known = [&](bool source, const std::string& type) {
    try {
      if (source) GetSourceTypeClass(itemType(type), "SourceOptions");
      else GetDestTypeClass(itemType(type), "DestOptions");
      // The lookup serves only as a test, and its exception means unknown. An empty type does not
      // count as known even if the lookup were to find a row for it.
      return !type.empty();
    } catch (const Exception&) {
      return false;
    }
  };
  // Both are worked out before anything is reported, so that a missing key can be named ahead of a
  // wrong value in the other one.
  const bool sourceKnown = known(true, options->SourceType), destKnown = known(false, options->DestType);
  if (!sourceKnown || !destKnown) {
    // Without both keys the types come from the extension, which names no
    // source type: the missing key is the fault.
    for (const char* key : {"SourceType", "DestType"})
      if (Trim(ini.ReadString(typesSection, key, "")).empty()) fail(keyFault(typesSection, key, ""));
    // From here both keys hold some text, so the fault is the value itself. If the source type is
    // known, the destination type must be the unknown one, and the last call needs no test.
    if (!sourceKnown) fail(keyFault(typesSection, "SourceType", "no source type this program reads"));
    fail(keyFault(typesSection, "DestType", "no destination type this program writes"));
  }
  // The key that names where the data comes from, for sources read from files.
  if (IsFileItemType(itemType(options->SourceType))) {
    // Chooses the one key that this source needs. A set reads a folder, whatever the store type
    // says. DataFile is accepted only when SourceFile is absent, so a session with neither is told
    // that SourceFile is missing.
    std::string key = "SourceFile";
    if (IsSetType(options->SourceType)) key = "DataFolder";
    else if (options->SourceStoreType == "Url") key = "SourceUrl";
    else if (!ini.ValueExists(section, key) && ini.ValueExists(section, "DataFile")) key = "DataFile";  // older files
    if (!ini.ValueExists(section, key) || Trim(ini.ReadString(section, key, "")).empty())
      fail(keyFault(section, key, "empty"));
  }
  // Where the data goes, and with which fields.
  if (const auto keys = FDestSessionKeys.find(options->DestType); keys != FDestSessionKeys.end()) {
    // A key must be present even when it may be empty; MayBeEmpty only waives the test of its
    // value. Destination types without a registered list skip this step.
    for (const TRequiredKey& key : keys->second)
      if (!ini.ValueExists(section, key.Name) ||
          (!key.MayBeEmpty && Trim(ini.ReadString(section, key.Name, "")).empty()))
        fail(keyFault(section, key.Name, "empty"));
  }
  return options;
}

// Judges by the extension alone and does not open the file, so a true answer says nothing about
// its content; CheckSessionFile does that.
bool TConvertSessionObjectFactory::IsSessionFile(const std::string& fileName) {
  const std::string ext = ExtractFileExt(fileName);
  if (ext.empty()) return false;
  return !GetConvertTypeByExt(ext).empty();
}

std::unique_ptr<TTaskSession> TConvertSessionObjectFactory::NewSessionFromFile(const std::string& fileName) {
  return NewConvertSessionFromFile(fileName);
}

// The executor is the same for every session file. Its SetSession accepts only a TConvertSession,
// which is what NewSessionFromFile creates; a factory that replaces one of the two must keep them
// matching.
std::unique_ptr<TSessionExecutor> TConvertSessionObjectFactory::NewSessionExecutor(const std::string&) {
  return std::make_unique<TConvertSessionExecutor>();
}

std::unique_ptr<TOutputer> TConvertSessionObjectFactory::NewOutputer(const std::string&,
                                                                     const std::string& logFileName) {
  // The executor casts its outputer to TConvertOutputer and ends the run with an error if that
  // fails, so a replacement has to be of that type too.
  auto outputer = std::make_unique<TLogConvertOutputer>();
  outputer->SetLogFile(logFileName);
  return outputer;
}

// ---- by mode

TConvertSessionObjectFactory::TMode TConvertSessionObjectFactory::ModeOf(const TConvertTypeOptions& options) {
  // The tests run in this order and the first that holds decides. None is left for type
  // combinations that fit no mode; most callers turn it into an error through RaiseModeError.
  if (options.Is1To1()) return TMode::OneToOne;
  if (options.IsNTo1()) return TMode::ManyToOne;
  if (options.IsNToN()) return TMode::ManyToMany;
  return TMode::None;
}

// Throws on every call, which is why the default branches that end in it return nothing.
void TConvertSessionObjectFactory::RaiseModeError(const std::string& operation, const TConvertTypeOptions& options) {
  throw Exception("TConvertSessionObjectFactory." + operation + " Error ConvertTypeOptions: " + options.GetDesc());
}

std::unique_ptr<TSourceSetOptions> TConvertSessionObjectFactory::NewSourceSetOptions(
    const TConvertTypeOptions& options) {
  TSessionObjectArgs args;
  // Points at the caller's options without copying them, here and in the methods below, so an
  // object that keeps this pointer depends on how long those options live.
  args.ConvertTypeOptions = &options;
  switch (ModeOf(options)) {
    case TMode::OneToOne:
      args.Type = options.SourceType;
      return CreateAs<TSourceSetOptions>("T1ItemSourceSetOptions", args);
    case TMode::ManyToOne:
      // For many sources the creator gets the type of one item, since the set's own type is of no
      // use for reading a file. SetType tells the two many-source modes apart, because the same
      // class serves both.
      args.Type = GetSetItemType(options.SourceType);
      args.SetType = "SetTypeNTo1";
      return CreateAs<TSourceSetOptions>("TNItemSourceSetOptions", args);
    case TMode::ManyToMany:
      args.Type = GetSetItemType(options.SourceType);
      args.SetType = "SetTypeNToN";
      return CreateAs<TSourceSetOptions>("TNItemSourceSetOptions", args);
    default:
      RaiseModeError("NewSourceSetOptions", options);
  }
}

std::unique_ptr<TDestSetOptions> TConvertSessionObjectFactory::NewDestSetOptions(
    const TConvertTypeOptions& options) {
  TSessionObjectArgs args;
  args.ConvertTypeOptions = &options;
  switch (ModeOf(options)) {
    case TMode::OneToOne:
    case TMode::ManyToOne:
      // Many sources into one destination still write to a single destination, so this mode shares
      // the one-item class and passes DestType unchanged.
      args.Type = options.DestType;
      return CreateAs<TDestSetOptions>("T1ItemDestSetOptions", args);
    case TMode::ManyToMany:
      args.Type = GetSetItemType(options.DestType);
      return CreateAs<TDestSetOptions>("TNItemDestSetOptions", args);
    default:
      RaiseModeError("NewDestSetOptions", options);
  }
}

std::unique_ptr<TItemMapOptions> TConvertSessionObjectFactory::NewItemMapOptions(
    const TConvertTypeOptions& options) {
  // Type stays unset: how items are mapped depends on the mode alone, not on the data types.
  TSessionObjectArgs args;
  args.ConvertTypeOptions = &options;
  switch (ModeOf(options)) {
    case TMode::OneToOne:
      return CreateAs<TItemMapOptions>("T1To1ItemMapOptions", args);
    case TMode::ManyToOne:
      return CreateAs<TItemMapOptions>("TNTo1ItemMapOptions", args);
    case TMode::ManyToMany:
      return CreateAs<TItemMapOptions>("TNToNItemMapOptions", args);
    default:
      RaiseModeError("NewItemMapOptions", options);
  }
}

namespace {
// The class name of a creator by mode; nullptr marks an impossible mode.
struct TModeNames {
  const char* OneToOne;
  const char* ManyToOne;
  const char* ManyToMany;
  const char* None;
};
}  // namespace

// Defines a factory method whose class depends only on the mode. The argsSetup statement runs
// after mode is known and before the class is chosen, so it can use args, options and mode. The
// names must be wrapped in parentheses, or the commas inside the braces would split them into
// separate macro arguments. The method's own name goes into the error text.
#define BRINDLECAST_BY_MODE(Operation, names, argsSetup)                          \
  std::unique_ptr<TObject> TConvertSessionObjectFactory::Operation(                \
      const TConvertTypeOptions& options) {                                        \
    static constexpr TModeNames n = names;                                         \
    TSessionObjectArgs args;                                                       \
    args.ConvertTypeOptions = &options;                                            \
    const TMode mode = ModeOf(options);                                            \
    argsSetup;                                                                     \
    const char* className = mode == TMode::OneToOne    ? n.OneToOne                \
                            : mode == TMode::ManyToOne ? n.ManyToOne               \
                            : mode == TMode::ManyToMany ? n.ManyToMany             \
                                                        : n.None;                  \
    if (!className) RaiseModeError(#Operation, options);                           \
    return CreateByClassName(className, args);                                     \
  }

// The fourth name is used when the types fit no mode. NewWizard and NewConvertUIPackage give a
// class there, so they work before valid types have been chosen; the other five methods give
// nullptr and raise.
BRINDLECAST_BY_MODE(NewWizard, (TModeNames{"T1To1Wizard", "TNTo1Wizard", "TNToNWizard", "TNToNWizard"}),
                    TLog::GetGlobalLogger().Debug("NewWizard, ConvertTypeOptions, " + options.GetDesc()))
BRINDLECAST_BY_MODE(NewConvertUIPackage,
                    (TModeNames{"TConvertUIPackage", "TConvertUIPackage", "TBatchConvertUIPackage",
                                "TConvertUIPackage"}),
                    (void)0)
BRINDLECAST_BY_MODE(NewDestSetController,
                    (TModeNames{"T1ItemDestSetController", "T1ItemDestSetController", "TNItemDestSetController",
                                nullptr}),
                    args.Type = mode == TMode::ManyToMany ? GetSetItemType(options.DestType) : options.DestType)
BRINDLECAST_BY_MODE(NewExecuteUIPackage,
                    (TModeNames{"TConvertExecuteUIPackage", "TNItemConvertExecuteUIPackage",
                                "TNItemConvertExecuteUIPackage", nullptr}),
                    (void)0)
BRINDLECAST_BY_MODE(NewExcuteController,
                    (TModeNames{"TConvertSessionExecuteController", "TNItemConvertSessionExecuteController",
                                "TNItemConvertSessionExecuteController", nullptr}),
                    (void)0)
BRINDLECAST_BY_MODE(NewItemMapUIPackage,
                    (TModeNames{"TNullItemMapUIPackage", "TNullItemMapUIPackage", "TItemMapUIPackage", nullptr}),
                    (void)0)
BRINDLECAST_BY_MODE(NewItemMapController,
                    (TModeNames{"TNullItemMapController", "TNullItemMapController", "TNToNItemMapController",
                                nullptr}),
                    (void)0)
#undef BRINDLECAST_BY_MODE

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewSourceSetController(const TConvertTypeOptions& options) {
  TSessionObjectArgs args;
  args.ConvertTypeOptions = &options;
  switch (ModeOf(options)) {
    case TMode::OneToOne:
      args.Type = options.SourceType;
      return CreateByClassName("T1ItemSourceSetController", args);
    case TMode::ManyToOne:
    case TMode::ManyToMany:
      args.Type = GetSetItemType(options.SourceType);
      // The two modes share this branch, so the mode is asked again to choose the set type. The
      // strings must stay the same as in NewSourceSetOptions.
      args.SetType = ModeOf(options) == TMode::ManyToOne ? "SetTypeNTo1" : "SetTypeNToN";
      return CreateByClassName("TNItemSourceSetController", args);
    default:
      RaiseModeError("NewSourceSetController", options);
  }
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewSourceAreaUIPackage(const TConvertTypeOptions& options) {
  TSessionObjectArgs args;
  args.ConvertTypeOptions = &options;
  switch (ModeOf(options)) {
    case TMode::OneToOne:
      // A single source has no list of items to show, so its own package fills the area, and its
      // class comes from the type tables instead of a fixed name.
      return NewSourceUIPackage(options.SourceType);
    case TMode::ManyToOne:
    case TMode::ManyToMany:
      args.Type = GetSetItemType(options.SourceType);
      args.SetType = ModeOf(options) == TMode::ManyToOne ? "SetTypeNTo1" : "SetTypeNToN";
      return CreateByClassName("TNItemSourceSetUIPackage", args);
    default:
      RaiseModeError("NewSourceAreaUIPackage", options);
  }
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewDestAreaUIPackage(const TConvertTypeOptions& options) {
  TSessionObjectArgs args;
  args.ConvertTypeOptions = &options;
  switch (ModeOf(options)) {
    case TMode::OneToOne:
    case TMode::ManyToOne:
      // With one destination its own package fills the area, also when there are many sources.
      return NewDestUIPackage(options.DestType);
    case TMode::ManyToMany:
      args.Type = GetSetItemType(options.DestType);
      return CreateByClassName("TNItemDestSetUIPackage", args);
    default:
      RaiseModeError("NewDestAreaUIPackage", options);
  }
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewViewConfiguration(TObject* session, TObject* uiPackage) {
  TSessionObjectArgs args;
  // Session and package are handed over as plain pointers; the caller keeps ownership of both.
  args.Session = session;
  args.UIPackage = uiPackage;
  return CreateByClassName("TConvertSessionViewConfiguration", args);
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewPreviewUIPackage(const TConvertTypeOptions& options) {
  TSessionObjectArgs args;
  args.ConvertTypeOptions = &options;
  // Only the exact type "Table" gets the grid; "TableSet" and all others get the plain part.
  // NewPreviewController makes the same test, and the two must agree for package and controller to
  // fit together.
  return CreateByClassName(options.DestType == "Table" ? "TGridPreviewUIPackage" : "TPartUIPackage", args);
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewPreviewController(const TConvertTypeOptions& options) {
  TSessionObjectArgs args;
  args.ConvertTypeOptions = &options;
  return CreateByClassName(options.DestType == "Table" ? "TGridPreviewController" : "TNullPreviewController",
                           args);
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewFieldMapUIPackage(const TConvertTypeOptions& options) {
  TSessionObjectArgs args;
  args.ConvertTypeOptions = &options;
  // NewFieldMapController tests for the same two types, so a change to this pair belongs in both
  // places.
  const bool set = options.DestType == "MongoCollectionSet" || options.DestType == "TableSet";
  return CreateByClassName(set ? "TPartUIPackage" : "TFieldMapUIPackage", args);
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewFieldMapController(const TConvertTypeOptions& options) {
  if (options.DestType == "MongoCollectionSet" || options.DestType == "TableSet") {
    TSessionObjectArgs args;
    args.ConvertTypeOptions = &options;
    return CreateByClassName("TNullFieldMapController", args);
  }
  throw Exception("TConvertSessionObjectFactory.NewFieldMapController Error ConvertTypeOptions: " +
                  options.GetDesc());
}

bool TConvertSessionObjectFactory::SupportsNullIf() { return true; }

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewDlg(const std::string& itemType,
                                                              const std::string& pageKind) {
  TSessionObjectArgs args;
  args.Type = itemType;
  // A page kind other than "Summary" and "Convert" raises. Summary looks for the exact type
  // "Table", so "TableSet" gets the simple dialog, while Convert distinguishes set types from
  // single ones.
  if (pageKind == "Summary")
    return CreateByClassName(itemType == "Table" ? "TPreviewSummaryDlg" : "TSimpleSummaryDlg", args);
  if (pageKind == "Convert") return CreateByClassName(IsSetType(itemType) ? "TOutputAllDlg" : "TOutputDlg", args);
  throw Exception("Error ItemType/DlgType: " + itemType + "/" + pageKind);
}

// ---- by class kind

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewByKind(bool source, const std::string& type,
                                                                 const std::string& classKind) {
  // The type and kind give a class name, which leads either to a registered creator, when it is
  // the kind's built-in class, or to TRttiUtil by qualified name. Whichever way it was made, the
  // object is then tested against the base of its kind.
  const std::string className = source ? GetSourceTypeClass(type, classKind) : GetDestTypeClass(type, classKind);
  std::unique_ptr<TObject> object;
  for (const TKindDefault& d : KindDefaults) {
    if (classKind == d.Kind && className == d.DefaultName) {
      TSessionObjectArgs args;
      // The type is the one asked for, not the one its class was found under: "Csv" finds its
      // class in the "Txt" row, yet a source package is created with "Csv_Origin".
      args.Type = d.OriginArgument ? GetOriginTypeName(type) : type;
      object = CreateByClassName("T" + className, args);
      break;
    }
  }
  // Still null only when no row of KindDefaults matched, because CreateByClassName raises instead
  // of returning null.
  if (!object) object = TRttiUtil::CreateObject(GetQualifiedClassName(className));
  TKindBase base;
  {
    TRegistries& r = Registries();
    std::lock_guard<std::mutex> guard(r.Lock);
    auto it = r.KindBases.find(classKind);
    // Copied out so that the check, which may come from RegisterKindBase, runs without the lock
    // held.
    if (it != r.KindBases.end()) base = it->second;
  }
  if (base.Check && !base.Check(*object))
    throw EInvalidCast(TRttiUtil::CastErrorText(base.BaseName, object->ClassName()));
  return object;
}

namespace {
// Hands an object over as a T, or raises and destroys it. NewByKind has usually tested the base
// already, but RegisterKindBase can replace that test, so the cast still has to be checked before
// ownership moves.
template <class T>
std::unique_ptr<T> CastOwned(std::unique_ptr<TObject> object) {
  if (auto* typed = dynamic_cast<T*>(object.get())) {
    object.release();
    return std::unique_ptr<T>(typed);
  }
  throw EInvalidCast(TRttiUtil::CastErrorText(TypeNameOf<T>(), object->ClassName()));
}
}  // namespace

// In this and the following methods the flag picks the table, true for source types and false for
// destination types, and the string must match the class kind used at registration. An unknown
// type or kind raises.
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewSourceUIPackage(const std::string& type) {
  return NewByKind(true, type, "SourceUIPackage");
}
// "SourceOptions" has no row in KindDefaults, so these objects come from TRttiUtil for every type.
std::unique_ptr<TSourceOptions> TConvertSessionObjectFactory::NewSourceOptions(const std::string& type) {
  return CastOwned<TSourceOptions>(NewByKind(true, type, "SourceOptions"));
}
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewSourceController(const std::string& type) {
  return NewByKind(true, type, "SourceController");
}
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewSourceSetChoiceUIPackage(const std::string& type) {
  return NewByKind(true, type, "SourceSetChoiceUIPackage");
}
// Callers get the common base only; the concrete class differs by source type.
std::unique_ptr<TDataConvertModel> TConvertSessionObjectFactory::NewSourceSetChoiceOptions(const std::string& type) {
  return CastOwned<TDataConvertModel>(NewByKind(true, type, "SourceSetChoiceOptions"));
}
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewSourceSetChoiceController(const std::string& type) {
  return NewByKind(true, type, "SourceSetChoiceController");
}
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewDestUIPackage(const std::string& type) {
  return NewByKind(false, type, "DestUIPackage");
}
// When the type is registered with "FileDestOptions", the object comes from the creator
// "TFileDestOptions", which receives the destination type unchanged.
std::unique_ptr<TDestOptions> TConvertSessionObjectFactory::NewDestOptions(const std::string& type) {
  return CastOwned<TDestOptions>(NewByKind(false, type, "DestOptions"));
}
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewDestController(const std::string& type) {
  return NewByKind(false, type, "DestController");
}
// The three FileExport kinds have no built-in class in KindDefaults, so a creator registered for
// such a class is not consulted here.
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewFileExportUIPackage(const std::string& type) {
  return NewByKind(false, type, "FileExportUIPackage");
}
std::unique_ptr<TDataConvertModel> TConvertSessionObjectFactory::NewFileExportOptions(const std::string& type) {
  return CastOwned<TDataConvertModel>(NewByKind(false, type, "FileExportOptions"));
}
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewFileExportController(const std::string& type) {
  return NewByKind(false, type, "FileExportController");
}
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewDestSetContainUIPackage(const std::string& type) {
  return NewByKind(false, type, "DestSetContainUIPackage");
}
// The built-in class is "FolderContainOptions"; a type registered with another class name gets
// that one through TRttiUtil, and it must still derive from TDataConvertModel.
std::unique_ptr<TDataConvertModel> TConvertSessionObjectFactory::NewDestSetContainOptions(const std::string& type) {
  return CastOwned<TDataConvertModel>(NewByKind(false, type, "DestSetContainOptions"));
}
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewDestSetContainController(const std::string& type) {
  return NewByKind(false, type, "DestSetContainController");
}
