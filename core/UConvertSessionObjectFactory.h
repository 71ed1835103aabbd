#pragma once
// The one place that knows which classes make up a conversion. A product
// subclasses TConvertSessionObjectFactory and fills its tables (session file
// extensions, session-file settings, forms, and the class names per type and
// class kind); sessions, option models, wizards, pages, UI packages and
// controllers are then created by name.
//
// Classes registered by name are created through TRttiUtil by their
// qualified name ("U" + name + ".T" + name) and checked against the base
// class their kind requires. Classes that take constructor arguments (the
// set and item-map models, wizards, pages, UI packages and controllers) are
// created through creators registered by class name with RegisterCreator:
// the Qt-free models register theirs from the uimodel library, the user
// interface registers the rest at start-up. Asking for a class that nobody
// registered raises "Can not find class type: " + its qualified name.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/UConvertSession.h"
#include "core/UConvertSessionExecutor.h"
#include "core/UConvertTypeOptions.h"
#include "core/UDataConvertModel.h"
#include "core/UDestOptions.h"
#include "core/UDestSetOptions.h"
#include "core/UItemMapOptions.h"
#include "core/UObject.h"
#include "core/UOutputer.h"
#include "core/USourceOptions.h"
#include "core/USourceSetOptions.h"
#include "core/UTaskSession.h"

class TConvertSessionObjectFactory;

// A session file that cannot be opened: "session file: " + its name +
// " can not be opened: " + what is wrong with it.
BRINDLECAST_DECLARE_EXCEPTION(ESessionFileError, Exception);

// The constructor arguments of an object made by a registered creator.
struct TSessionObjectArgs {
  TConvertSessionObjectFactory* Factory = nullptr;
  const TConvertTypeOptions* ConvertTypeOptions = nullptr;
  std::string Type;     // source, destination or item type (or type + "_Origin")
  std::string SetType;  // "SetTypeNTo1" / "SetTypeNToN"
  TObject* Session = nullptr;
  TObject* UIPackage = nullptr;
};
using TSessionObjectCreator = std::function<std::unique_ptr<TObject>(const TSessionObjectArgs&)>;

class TSessionObjectFactory : public TObject {
 public:
  virtual bool IsSessionFile(const std::string& fileName) = 0;
  virtual std::unique_ptr<TTaskSession> NewSessionFromFile(const std::string& fileName) = 0;
  virtual std::unique_ptr<TSessionExecutor> NewSessionExecutor(const std::string& fileName) = 0;
  virtual std::unique_ptr<TOutputer> NewOutputer(const std::string& sessionFileName,
                                                 const std::string& logFileName) = 0;
};

class TConvertSessionObjectFactory : public TSessionObjectFactory {
 public:
  TConvertSessionObjectFactory();
  ~TConvertSessionObjectFactory() override;

  // Creates the tables and calls RegisterFileExts, RegisterSessionFileSettings,
  // RegisterForms and RegisterTypeClasses in this order. Runs once; every
  // lookup runs it first when nobody did.
  void AfterConstruction();

  // ---- registration (called by the product's Register* overrides)
  void RegisterFileExt(const std::string& ext, const std::string& convertType);
  void RegisterSessionFileSetting(const std::string& convertType, const TSessionFileSetting& setting);
  void RegisterForm(const std::string& name, const std::string& className);
  // The class kind's list (created on first use) gets type = className; an
  // existing line of that type is replaced.
  void RegisterSourceTypeClass(const std::string& sourceType, const std::string& classKind,
                               const std::string& className);
  void RegisterDestTypeClass(const std::string& destType, const std::string& classKind,
                             const std::string& className);
  // The keys a session file of a destination type (a set type names its own)
  // must hold for CheckSessionFile: every one present, and with a value
  // unless it may be empty. Without them a session cut short (a full disk, a
  // copy that stopped) would run with no destination or without its fields.
  struct TRequiredKey {
    std::string Name;
    bool MayBeEmpty = false;
  };
  void RegisterDestSessionKeys(const std::string& destType, std::vector<TRequiredKey> keys);

  // ---- process-wide creators of classes with constructor arguments
  static void RegisterCreator(const std::string& className, TSessionObjectCreator creator);
  static void UnregisterCreator(const std::string& className);
  static bool HasCreator(const std::string& className);
  // The object of a registered creator; "Can not find class type: " + the
  // qualified name (also as an error line) when there is none or it made
  // nothing.
  std::unique_ptr<TObject> CreateByClassName(const std::string& className, TSessionObjectArgs args);

  // ---- lookups
  // Raise "TConvertSessionObjectFactory.GetSourceTypeClass TryGetValue False
  // Error SourceType/ClassType: " (kind never registered) or "... Result Empty
  // Error ..." (type not registered); "Csv" and "Tsv" are read as "Txt".
  std::string GetSourceTypeClass(const std::string& sourceType, const std::string& classKind);
  std::string GetDestTypeClass(const std::string& destType, const std::string& classKind);
  // All four texts empty when none is registered.
  TSessionFileSetting GetSessionFileSetting(const std::string& convertType);
  // The convert type of a session file extension ("." included, any letter
  // case); empty when none.
  std::string GetConvertTypeByExt(const std::string& ext);
  const std::vector<std::pair<std::string, std::string>>& FileExts();
  static bool IsFileItemType(const std::string& type);
  static std::string GetItemsText(const std::string& setType);
  static std::string GetQualifiedClassName(const std::string& name);
  static std::string GetOriginTypeName(const std::string& type);

  // ---- sessions
  std::unique_ptr<TConvertSession> NewSession(std::unique_ptr<TConvertTypeOptions> options);
  std::unique_ptr<TConvertSession> NewSession(const TConvertTypeOptions& options);
  // The session stored in a session file, loaded. Its convert type comes
  // from the file's section or else from the file's extension.
  std::unique_ptr<TConvertSession> NewConvertSessionFromFile(const std::string& fileName);
  // The types of a session file about to be opened by the user or run from
  // the command line, as NewConvertSessionFromFile reads them, after a check
  // that the file is a session of a kind this program knows and names its
  // source. Raises ESessionFileError with the reason in plain words: the file
  // is no session file of its kind (binary data, no section), or the key
  // that is missing, empty or names a type this program does not know
  // ("SourceType", "DestType", then "SourceFile", "SourceUrl" or
  // "DataFolder" for the sources read from files, then the destination's
  // keys, RegisterDestSessionKeys).
  std::unique_ptr<TConvertTypeOptions> CheckSessionFile(const std::string& fileName);

  // ---- TSessionObjectFactory
  // The extension (with dot) is one of FileExts, in any letter case.
  bool IsSessionFile(const std::string& fileName) override;
  std::unique_ptr<TTaskSession> NewSessionFromFile(const std::string& fileName) override;
  std::unique_ptr<TSessionExecutor> NewSessionExecutor(const std::string& fileName) override;
  // A TLogConvertOutputer writing into the log file.
  std::unique_ptr<TOutputer> NewOutputer(const std::string& sessionFileName,
                                         const std::string& logFileName) override;

  // ---- models by mode (one-to-one, many-to-one, many-to-many); other
  // combinations raise "TConvertSessionObjectFactory." + the operation +
  // " Error ConvertTypeOptions: " + the options' GetDesc.
  std::unique_ptr<TSourceSetOptions> NewSourceSetOptions(const TConvertTypeOptions& options);
  std::unique_ptr<TDestSetOptions> NewDestSetOptions(const TConvertTypeOptions& options);
  std::unique_ptr<TItemMapOptions> NewItemMapOptions(const TConvertTypeOptions& options);

  // ---- user-interface objects by mode (registered creators)
  std::unique_ptr<TObject> NewWizard(const TConvertTypeOptions& options);
  std::unique_ptr<TObject> NewConvertUIPackage(const TConvertTypeOptions& options);
  std::unique_ptr<TObject> NewSourceAreaUIPackage(const TConvertTypeOptions& options);
  std::unique_ptr<TObject> NewDestAreaUIPackage(const TConvertTypeOptions& options);
  std::unique_ptr<TObject> NewSourceSetController(const TConvertTypeOptions& options);
  std::unique_ptr<TObject> NewDestSetController(const TConvertTypeOptions& options);
  std::unique_ptr<TObject> NewExecuteUIPackage(const TConvertTypeOptions& options);
  std::unique_ptr<TObject> NewExcuteController(const TConvertTypeOptions& options);
  std::unique_ptr<TObject> NewItemMapUIPackage(const TConvertTypeOptions& options);
  std::unique_ptr<TObject> NewItemMapController(const TConvertTypeOptions& options);
  std::unique_ptr<TObject> NewViewConfiguration(TObject* session, TObject* uiPackage);
  std::unique_ptr<TObject> NewPreviewUIPackage(const TConvertTypeOptions& options);
  std::unique_ptr<TObject> NewPreviewController(const TConvertTypeOptions& options);
  std::unique_ptr<TObject> NewFieldMapUIPackage(const TConvertTypeOptions& options);

  // ---- by class kind; the first six by source type, the others by
  // destination type
  std::unique_ptr<TObject> NewSourceUIPackage(const std::string& type);
  std::unique_ptr<TSourceOptions> NewSourceOptions(const std::string& type);
  std::unique_ptr<TObject> NewSourceController(const std::string& type);
  std::unique_ptr<TObject> NewSourceSetChoiceUIPackage(const std::string& type);
  std::unique_ptr<TDataConvertModel> NewSourceSetChoiceOptions(const std::string& type);
  std::unique_ptr<TObject> NewSourceSetChoiceController(const std::string& type);
  std::unique_ptr<TObject> NewDestUIPackage(const std::string& type);
  std::unique_ptr<TDestOptions> NewDestOptions(const std::string& type);
  std::unique_ptr<TObject> NewDestController(const std::string& type);
  std::unique_ptr<TObject> NewFileExportUIPackage(const std::string& type);
  std::unique_ptr<TDataConvertModel> NewFileExportOptions(const std::string& type);
  std::unique_ptr<TObject> NewFileExportController(const std::string& type);
  std::unique_ptr<TObject> NewDestSetContainUIPackage(const std::string& type);
  std::unique_ptr<TDataConvertModel> NewDestSetContainOptions(const std::string& type);
  std::unique_ptr<TObject> NewDestSetContainController(const std::string& type);

  // Checks that a class kind's objects are of the base its kind requires
  // ("Cast Error: TObject to " + base + ", Real type: " + class). The engine
  // registers the model kinds; the user interface registers its own.
  using TKindCheck = std::function<bool(const TObject&)>;
  static void RegisterKindBase(const std::string& classKind, const std::string& baseName, TKindCheck check);

  // ---- what the product supplies
  virtual void RegisterFileExts() = 0;
  virtual void RegisterSessionFileSettings() = 0;
  virtual void RegisterForms() = 0;
  virtual void RegisterTypeClasses() = 0;
  // "Summary" and "Convert" pages; anything else raises "Error
  // ItemType/DlgType: " + item type + "/" + page kind.
  virtual std::unique_ptr<TObject> NewDlg(const std::string& itemType, const std::string& pageKind);
  virtual std::unique_ptr<TDataConvertModel> NewItemMapSourceColumnOptions() = 0;
  virtual std::unique_ptr<TDataConvertModel> NewItemMapDestColumnOptions() = 0;
  virtual std::unique_ptr<TObject> NewItemMapSourceColumnController(const std::string& sourceType) = 0;
  virtual std::unique_ptr<TObject> NewItemMapDestColumnController(const std::string& destType) = 0;
  virtual std::unique_ptr<TObject> NewItemMapFiledsConfigColumnController(const std::string& destType) = 0;
  // TNullFieldMapController for "MongoCollectionSet" and "TableSet"
  // destinations; raises for any other.
  virtual std::unique_ptr<TObject> NewFieldMapController(const TConvertTypeOptions& options);
  // The field map keeps a null-if text per field (true here); false hides
  // the field map's null-if column.
  virtual bool SupportsNullIf();
  // Another name for the same answer.
  bool HasFieldFlagColumn() { return SupportsNullIf(); }

 protected:
  enum class TMode { OneToOne, ManyToOne, ManyToMany, None };
  static TMode ModeOf(const TConvertTypeOptions& options);
  [[noreturn]] static void RaiseModeError(const std::string& operation, const TConvertTypeOptions& options);
  // The object of a registered creator, checked to be a T.
  template <class T>
  std::unique_ptr<T> CreateAs(const std::string& className, TSessionObjectArgs args);
  // The object of a class kind: the built-in class when the registered name
  // is the kind's default, else by qualified name; checked against the kind.
  std::unique_ptr<TObject> NewByKind(bool source, const std::string& type, const std::string& classKind);

 private:
  // The types of a session file: its types section, with what the extension
  // says where the file says nothing.
  std::unique_ptr<TConvertTypeOptions> ReadSessionFileTypes(const std::string& fileName);
  using TTypeClassList = std::vector<std::pair<std::string, std::string>>;
  static std::string LookupTypeClass(std::map<std::string, TTypeClassList>& table, const std::string& type,
                                     const std::string& classKind, const char* operation,
                                     const char* typeLabel);

  bool FConstructed = false;
  std::vector<std::pair<std::string, std::string>> FFileExts;
  std::map<std::string, TSessionFileSetting> FSessionFileSettings;
  std::map<std::string, std::string> FFormClasses;
  std::map<std::string, TTypeClassList> FSourceTypeClasses;
  std::map<std::string, TTypeClassList> FDestTypeClasses;
  std::map<std::string, std::vector<TRequiredKey>> FDestSessionKeys;
};

// The process-wide session object factory (published by the application
// object; nullptr when none).
TConvertSessionObjectFactory* SessionObjectFactory();
void SetSessionObjectFactory(TConvertSessionObjectFactory* factory);
