/*
 * Ties each import mode of the product to its session files, classes and wizard pages. The
 * constructor starts the filling of the tables, which hold plain strings: convert types, kinds,
 * roles and class names. Later calls turn such a name into an object: pages and column controllers
 * are built by class name with a TSessionObjectArgs that carries the type, while column options,
 * being model classes, are built directly. Whatever the tables here do not cover goes to the base
 * factory. The classes behind the names have to be registered before an object is asked for.
 */
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"

#include <array>

#include "core/URttiUtil.h"
#include "ui/destinations/model/UFileDestOptions.h"
#include "ui/destinations/model/UFolderContainOptions.h"
#include "excel/source/UExcelSourceOptions.h"
#include "excel/source/UNativeExcelObject.h"
#include "excel/model/UXlsxServices.h"
#include "sources/UJsonSourceOptions.h"
#include "sources/UTxtSourceOptions.h"
#include "sources/UXmlSourceOptions.h"
#include "ui/framework/model/USessionModelClasses.h"
#include "ui/mongo/model/UMongoCollectionDestOptions.h"
#include "ui/mongo/model/UMongoCollectionItemMapDestColumnOptions.h"
#include "ui/mongo/model/UMongoCollectionsContainOptions.h"
#include "ui/source/model/UFileItemMapSourceColumnOptions.h"
#include "ui/source/model/UFolderChoiceOptions.h"

namespace {

// Each entry is also the prefix of three class names built in RegisterTypeClasses, so a new kind
// needs classes that follow the same naming.
const char* const SourceKinds[] = {"Txt", "Excel", "Xml", "Json"};

struct TPageEntry {
  const char* Role;
  const char* ItemType;
  const char* ClassName;
  // When empty, NewDlg passes the item type itself in its place.
  const char* Flavour;  // text flavour for the text page
  const char* Filters;  // file filters for the folder page
};

// Tested in this order: the role first, then the item types of that role.
const TPageEntry Pages[] = {
    {"Source", "Txt", "TOpenTxtDlg", "Txt", ""},
    {"Source", "Csv", "TOpenTxtDlg", "Csv", ""},
    {"Source", "Tsv", "TOpenTxtDlg", "Tsv", ""},
    {"Source", "Excel", "TOpenExcelDlg", "", ""},
    {"Source", "Xml", "TOpenXmlDlg", "", ""},
    {"Source", "Json", "TOpenJsonDlg", "", ""},
    {"SourceFirst", "TxtSet", "TOpenTxtDlg", "Txt", ""},
    {"SourceFirst", "CsvSet", "TOpenTxtDlg", "Csv", ""},
    {"SourceFirst", "TsvSet", "TOpenTxtDlg", "Tsv", ""},
    {"SourceFirst", "ExcelSet", "TOpenExcelDlg", "", ""},
    {"SourceFirst", "XmlSet", "TOpenXmlDlg", "", ""},
    {"SourceFirst", "JsonSet", "TOpenJsonDlg", "", ""},
    {"SourceSet", "TxtSet", "TOpenFolderDlg", "", "*.txt;*.dat;*.*"},
    {"SourceSet", "CsvSet", "TOpenFolderDlg", "", "*.csv;*.*"},
    {"SourceSet", "TsvSet", "TOpenFolderDlg", "", "*.tsv;*.*"},
    {"SourceSet", "ExcelSet", "TOpenFolderDlg", "", "\"*.xls;*.xlsx;*.xlsm\";*.xls;*.xlsx;*.xlsm;*.*"},
    {"SourceSet", "XmlSet", "TOpenFolderDlg", "", "*.xml;*.*"},
    {"SourceSet", "JsonSet", "TOpenFolderDlg", "", "*.json;*.dat;*.*"},
    {"Dest", "MongoCollection", "TSetMongoCollectionDlg", "", ""},
    {"DestSet", "MongoCollectionSet", "TDestMongoCollectionListDlg", "", ""},
};

// NewDlg checks the page kind against this list before it looks at Pages, so a role used in a
// Pages row but absent here would never be found. The order does not matter, as a page kind equals
// at most one entry.
const char* const PageRoles[] = {"Source", "SourceFirst", "SourceSet", "Dest", "DestSet"};

}  // namespace

// During the base constructor, virtual calls would not yet reach the Register overrides of this
// class, so the filling is started here, where they do.
TBrindlecastSessionObjectFactory::TBrindlecastSessionObjectFactory() { AfterConstruction(); }

std::string TBrindlecastSessionObjectFactory::FileToCollectionType() {
  return std::string("File") + "To" + "MongoCollection";
}

// The convert types used as keys here must be spelled as in RegisterSessionFileSettings, since
// both describe the same three modes. The extensions carry a dot here and none in the FileExt
// field there.
void TBrindlecastSessionObjectFactory::RegisterFileExts() {
  RegisterFileExt(".mlf", FileToCollectionType());
  RegisterFileExt(".mlm", "FileSetToMongoCollection");
  RegisterFileExt(".mla", "FileSetToMongoCollectionSet");
}

void TBrindlecastSessionObjectFactory::RegisterSessionFileSettings() {
  auto setting = [](const char* list, const char* filter, const char* ext) {
    TSessionFileSetting s;
    s.MRUListName = list;
    s.FileFilter = filter;
    s.FileExt = ext;
    s.SectionName = "Import";
    return s;
  };
  RegisterSessionFileSetting(FileToCollectionType(), setting("FileToCollectionSessions",
                                                             "File To Collection Session(*.mlf)|*.mlf", "mlf"));
  RegisterSessionFileSetting("FileSetToMongoCollection",
                             setting("FilesToCollectionSessions", "Files To Collection Session(*.mlm)|*.mlm", "mlm"));
  RegisterSessionFileSetting(
      "FileSetToMongoCollectionSet",
      setting("FilesToCollectionsSessions", "Files To Collections Session(*.mla)|*.mla", "mla"));
}

void TBrindlecastSessionObjectFactory::RegisterTypeClasses() {
  // For "Xml" this names XmlSourceUIPackage, XmlSourceOptions and XmlSourceController.
  for (const char* kind : SourceKinds) {
    std::string k = kind;
    RegisterSourceTypeClass(k, "SourceUIPackage", k + "SourceUIPackage");
    RegisterSourceTypeClass(k, "SourceOptions", k + "SourceOptions");
    RegisterSourceTypeClass(k, "SourceController", k + "SourceController");
  }
  // A folder is chosen the same way whatever its files hold, so all source kinds share one set of
  // classes; the kinds differ in the filters that Pages gives the folder page.
  for (const char* kind : SourceKinds) {
    RegisterSourceTypeClass(kind, "SourceSetChoiceUIPackage", "FolderChoiceUIPackage");
    RegisterSourceTypeClass(kind, "SourceSetChoiceOptions", "FolderChoiceOptions");
    RegisterSourceTypeClass(kind, "SourceSetChoiceController", "FolderChoiceController");
  }
  const std::string dest = "MongoCollection";
  RegisterDestTypeClass(dest, "DestUIPackage", "MongoCollectionDestUIPackage");
  RegisterDestTypeClass(dest, "DestOptions", "MongoCollectionDestOptions");
  RegisterDestTypeClass(dest, "DestController", "MongoCollectionDestController");
  RegisterDestTypeClass(dest, "DestSetContainUIPackage", "MongoCollectionsContainUIPackage");
  RegisterDestTypeClass(dest, "DestSetContainOptions", "MongoCollectionsContainOptions");
  RegisterDestTypeClass(dest, "DestSetContainController", "MongoCollectionsContainController");
  RegisterDestSessionKeys(dest, {{"Collection", false}, {"DestFields", true}});
  // The key is "MongoCollectionSet", the item type of the DestSet page, so that many collections
  // keep other session keys than a single one.
  RegisterDestSessionKeys(dest + "Set", {{"CollectionMaps", false}});
}

// Finds the row whose role and item type both match exactly, including letter case, and builds its
// page. "CsvSet" as "SourceFirst" gives TOpenTxtDlg with Type "Csv"; "CsvSet" as "SourceSet" gives
// TOpenFolderDlg with Type "CsvSet", as that row has no flavour, and SetType "*.csv;*.*". A pair
// without a row falls through to the base factory.
std::unique_ptr<TObject> TBrindlecastSessionObjectFactory::NewDlg(const std::string& itemType,
                                                                 const std::string& pageKind) {
  for (const char* role : PageRoles) {
    if (pageKind != role) continue;
    for (const TPageEntry& page : Pages) {
      if (pageKind != page.Role || itemType != page.ItemType) continue;
      TSessionObjectArgs args;
      args.Type = *page.Flavour ? page.Flavour : itemType;
      args.SetType = page.Filters;
      return CreateByClassName(page.ClassName, args);
    }
  }
  return TConvertSessionObjectFactory::NewDlg(itemType, pageKind);
}

std::unique_ptr<TDataConvertModel> TBrindlecastSessionObjectFactory::NewItemMapSourceColumnOptions() {
  return std::make_unique<TFileItemMapSourceColumnOptions>();
}

std::unique_ptr<TDataConvertModel> TBrindlecastSessionObjectFactory::NewItemMapDestColumnOptions() {
  return std::make_unique<TMongoCollectionItemMapDestColumnOptions>();
}

// Created by name, unlike the options above, so that this code needs no window class; the creator
// must have been registered by the user interface first. The class is the same for every source
// type, which only travels along in the arguments.
std::unique_ptr<TObject> TBrindlecastSessionObjectFactory::NewItemMapSourceColumnController(
    const std::string& sourceType) {
  TSessionObjectArgs args;
  args.Type = sourceType;
  return CreateByClassName("TFileItemMapSourceColumnController", args);
}

std::unique_ptr<TObject> TBrindlecastSessionObjectFactory::NewItemMapDestColumnController(
    const std::string& destType) {
  TSessionObjectArgs args;
  args.Type = destType;
  return CreateByClassName("TMongoCollectionItemMapDestColumnController", args);
}

std::unique_ptr<TObject> TBrindlecastSessionObjectFactory::NewItemMapFiledsConfigColumnController(
    const std::string& destType) {
  TSessionObjectArgs args;
  args.Type = destType;
  return CreateByClassName("TMongoCollectionItemMapFiledsConfigColumnController", args);
}

std::unique_ptr<TObject> TBrindlecastSessionObjectFactory::NewFieldMapController(
    const TConvertTypeOptions& options) {
  if (IsSetType(options.SourceType) && IsSetType(options.DestType))
    return TConvertSessionObjectFactory::NewFieldMapController(options);
  TSessionObjectArgs args;
  // Only the address is passed, so the options must stay alive while the creator runs.
  args.ConvertTypeOptions = &options;
  return CreateByClassName("TMongoCollectionFieldMapController", args);
}

void RegisterBrindlecastModelClasses() {
  RegisterSessionModelClasses();
  // The workbook readers: the xlsx library's services, then the built-in
  // Excel back end.
  RegisterXlsxReader();
  RegisterNativeExcelObject();
  RegisterTxtSourceOptionsClasses();
  RegisterJsonSourceOptionsClasses();
  RegisterXmlSourceOptionsClasses();
  RegisterExcelSourceOptionsClasses();
  // RegisterTypeClasses only names the options classes of the folder choice and the MongoDB
  // destinations; these calls supply the classes behind those names.
  TRttiUtil::RegisterClass<TFolderChoiceOptions>();
  TRttiUtil::RegisterClass<TMongoCollectionDestOptions>();
  TRttiUtil::RegisterClass<TMongoCollectionsContainOptions>();
  // The file and folder destinations (named by no table of this product).
  RegisterFileDestModelClasses();
  RegisterFolderContainModelClasses();
}
