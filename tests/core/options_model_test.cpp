// Option model base and the convert-type options: session-file round trips,
// discovery of a session file's convert type, the type-name helpers.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "core/UConvertTypeOptions.h"
#include "core/UDataConvertModel.h"
#include "core/UIniFile.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

TEST(ConvertTypeOptions, SessionFileRoundTrip) {
  TempDir dir;
  std::string file = (dir / "a.mlf").string();
  TConvertTypeOptions saved;
  saved.ConvertType = "FileSetToMongoCollectionSet";
  saved.SourceType = "CsvSet";
  saved.DestType = "MongoCollectionSet";
  saved.SourceStoreType = "Url";
  saved.SaveToFile(file, "Import");
  // Compares the whole file, which fixes the order of the keys, the CRLF line ends and the absence
  // of a blank line at the end.
  EXPECT_EQ(testsupport::ReadFile(file),
            "[Import]\r\nConvertType=FileSetToMongoCollectionSet\r\nSourceType=CsvSet\r\n"
            "DestType=MongoCollectionSet\r\nSourceStoreType=Url\r\n");

  TConvertTypeOptions loaded;
  // The section was saved as "Import", so its name must be found in another case.
  loaded.LoadFromFile(file, "import");
  EXPECT_TRUE(loaded.Equals(saved));
  EXPECT_EQ(loaded.GetDesc(),
            "ConvertType: FileSetToMongoCollectionSet, SourceType: CsvSet, DestType: "
            "MongoCollectionSet, SourceStoreType: Url");

  // A second save replaces the keys in place.
  saved.SourceStoreType = "";
  // An empty value has to overwrite the stored "Url". If the save skipped empty values, the old
  // store type would come back on the next load.
  saved.SaveToFile(file, "Import");
  loaded.LoadFromFile(file, "Import");
  EXPECT_EQ(loaded.SourceStoreType, "");
  EXPECT_TRUE(loaded.Equals(saved));

  // Missing file and section give empty texts.
  loaded.LoadFromFile((dir / "missing.mlf").string(), "Import");
  // The object still held the values of the load before, so a missing file has to clear them and
  // must not throw.
  EXPECT_EQ(loaded.ConvertType, "");
  EXPECT_EQ(loaded.DestType, "");
}

TEST(ConvertTypeOptions, EqualsIsCaseSensitiveAndChecksTheClass) {
  auto a = TConvertTypeOptions::CreateByConvertType("FileToMongoCollection");
  auto b = TConvertTypeOptions::CreateByConvertType("FileToMongoCollection");
  EXPECT_TRUE(a->Equals(*b));
  b->DestType = "mongocollection";
  EXPECT_FALSE(a->Equals(*b));

  // A model of another class, with just enough code to exist. Its own Equals is not the one
  // called; it serves as the argument that cannot be cast.
  struct TOtherModel : TDataConvertModel {
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    bool Equals(const TDataConvertModel&) const override { return false; }
  } other;
  try {
    // Comparing models of different classes is an error, not a plain "not equal", so a caller has
    // to be sure of the class first.
    a->Equals(other);
    FAIL() << "no cast error";
  } catch (const EInvalidCast& e) {
    EXPECT_EQ(e.Message(), "Invalid class typecast");
  }
}

TEST(ConvertTypeOptions, DescriptionNamesTheClass) {
  TConvertTypeOptions options;
  // The text carries the name of the class, so renaming the class changes it.
  EXPECT_EQ(options.GetDescription(), "DataConvertModel class TConvertTypeOptions");
}

TEST(ConvertTypeOptions, CreateByConvertTypeAndClone) {
  struct Case {
    const char* convertType;
    const char* source;
    const char* dest;
  };
  // The name is split at "To", with the source before it and the destination after it:
  // "FileSetToMongoCollection" gives "FileSet" and "MongoCollection". The case of the letters
  // counts, as "NoSeparator" contains "to" and is still not split. Without a separator both types
  // stay empty, but ConvertType keeps the text.
  const Case cases[] = {
      {"FileToMongoCollection", "File", "MongoCollection"},
      {"FileSetToMongoCollection", "FileSet", "MongoCollection"},
      {"FileSetToMongoCollectionSet", "FileSet", "MongoCollectionSet"},
      {"NoSeparator", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    auto options = TConvertTypeOptions::CreateByConvertType(c.convertType);
    EXPECT_EQ(options->ConvertType, c.convertType);
    EXPECT_EQ(options->SourceType, c.source) << c.convertType;
    EXPECT_EQ(options->DestType, c.dest) << c.convertType;
    EXPECT_EQ(options->SourceStoreType, "");
  }

  // DestType is left unset to show that Clone is more than a copy: it fills the gap from
  // ConvertType. A type that is set wins, so "TxtSet" stays and is not replaced by "FileSet".
  TConvertTypeOptions partial;
  partial.ConvertType = "FileSetToMongoCollectionSet";
  partial.SourceType = "TxtSet";
  partial.SourceStoreType = "Url";
  auto clone = TConvertTypeOptions::Clone(partial);
  EXPECT_EQ(clone->ConvertType, "FileSetToMongoCollectionSet");
  EXPECT_EQ(clone->SourceType, "TxtSet");
  EXPECT_EQ(clone->DestType, "MongoCollectionSet");
  EXPECT_EQ(clone->SourceStoreType, "Url");
}

// "Set" counts anywhere in the name, but only in this case, so "SetOfThings" is a set type and
// "Csvset" is not. A name that is no set has no item type and gives empty text.
TEST(ConvertTypeOptions, TypeNameHelpers) {
  EXPECT_TRUE(IsSetType("MongoCollectionSet"));
  EXPECT_TRUE(IsSetType("SetOfThings"));
  EXPECT_FALSE(IsSetType("Csvset"));
  EXPECT_FALSE(IsSetType("MongoCollection"));
  EXPECT_EQ(GetSetItemType("MongoCollectionSet"), "MongoCollection");
  EXPECT_EQ(GetSetItemType("CsvSet"), "Csv");
  EXPECT_EQ(GetSetItemType("Csv"), "");
  EXPECT_EQ(GetSetItemsText("TableSet"), "tables");
  EXPECT_EQ(GetSetItemsText("MongoCollectionSet"), "collections");
  EXPECT_EQ(GetSetItemsText("FileSet"), "files");

  struct Case {
    const char* source;
    const char* dest;
    bool oneToOne, nToOne, nToN;
  };
  // The set names on the two sides decide the kind. One source into a set of destinations is none
  // of the three, so code that branches on them cannot take the last kind for granted.
  const Case cases[] = {
      {"Csv", "MongoCollection", true, false, false},
      {"CsvSet", "MongoCollection", false, true, false},
      {"CsvSet", "MongoCollectionSet", false, false, true},
      {"Csv", "MongoCollectionSet", false, false, false},
  };
  for (const Case& c : cases) {
    TConvertTypeOptions options;
    options.SourceType = c.source;
    options.DestType = c.dest;
    EXPECT_EQ(options.Is1To1(), c.oneToOne) << c.source << " " << c.dest;
    EXPECT_EQ(options.IsNTo1(), c.nToOne) << c.source << " " << c.dest;
    EXPECT_EQ(options.IsNToN(), c.nToN) << c.source << " " << c.dest;
  }
}

TEST(ConvertTypeOptions, CreateFromSessionFile) {
  // Has no section header of its own, so the header that a case puts before it decides which
  // section owns these keys.
  const std::string keys =
      "ConvertType=FileToMongoCollection\r\nSourceType=Csv\r\nDestType=MongoCollection\r\n";
  struct Case {
    const char* name;
    std::string text;
    const char* expectSource;  // nullptr: no model
  };
  // A header counts only at the start of its line, with blanks and a trailing comment allowed.
  // Load is preferred even when a complete Import comes first. In "only inside a value" the keys
  // belong to Misc, so there is no model. A section without a destination type gives none either.
  const Case cases[] = {
      {"import", "[Import]\r\n" + keys, "Csv"},
      {"capitals", "[IMPORT]\r\n" + keys, "Csv"},
      {"blanks around the header", "  [ import ]  \r\n" + keys, "Csv"},
      {"load wins over import",
       "[Import]\r\n" + keys + "[Load]\r\nConvertType=X\r\nSourceType=Xml\r\nDestType=MongoCollection\r\n",
       "Xml"},
      {"header text inside a value",
       "[Misc]\r\nNote=see [import] and [load]\r\n[Convert]\r\nSourceType=Json\r\nDestType=MongoCollection\r\n",
       "Json"},
      {"only inside a value", "[Misc]\r\nNote=[import]\r\n" + keys, nullptr},
      {"header with a trailing comment", "[Import] ; from the wizard\r\n" + keys, "Csv"},
      {"section without keys", "[Import]\r\nOther=1\r\n", nullptr},
      {"no destination type", "[Import]\r\nSourceType=Csv\r\n", nullptr},
      {"no header at all", keys, nullptr},
  };
  TempDir dir;
  for (const Case& c : cases) {
    std::string file = (dir / "s.mlf").string();
    // Each case overwrites the same file, so nothing from the case before is left to be found.
    WriteFile(file, c.text);
    auto options = TConvertTypeOptions::CreateFromSessionFile(file);
    if (!c.expectSource) {
      EXPECT_EQ(options, nullptr) << c.name;
      continue;
    }
    // ASSERT stops the test here, because the next line would read through a null pointer.
    ASSERT_NE(options, nullptr) << c.name;
    EXPECT_EQ(options->SourceType, c.expectSource) << c.name;
  }
  // Unlike LoadFromFile, which gives empty texts, this throws for a missing file. A null result
  // therefore means that the file was read but holds no usable section.
  EXPECT_THROW(TConvertTypeOptions::CreateFromSessionFile((dir / "missing.mlf").string()), Exception);
}

TEST(ConvertTypeOptions, ReadLegacyFileType) {
  struct Case {
    const char* text;
    const char* expect;
  };
  // DestType decides unless it is "SelectFile" or absent; then FileType is used. The result "csv"
  // becomes "Txt" in any case of letters: SelectFile with csv gives Txt, while Excel with csv
  // stays Excel. Keys outside the Unload section are ignored.
  const Case cases[] = {
      {"[Unload]\nDestType=SelectFile\nFileType=csv\n", "Txt"},
      {"[Unload]\nDestType=Excel\nFileType=csv\n", "Excel"},
      {"[Unload]\nFileType=Xml\n", "Xml"},
      {"[unload]\ndesttype=CSV\n", "Txt"},
      {"[Other]\nDestType=Excel\n", ""},
  };
  TempDir dir;
  for (const Case& c : cases) {
    std::string file = (dir / "old.mlf").string();
    WriteFile(file, c.text);
    EXPECT_EQ(TConvertTypeOptions::ReadLegacyFileType(file), c.expect) << c.text;
  }
  // A missing file is no error here and gives the same empty text as a file without the section.
  EXPECT_EQ(TConvertTypeOptions::ReadLegacyFileType((dir / "missing.mlf").string()), "");
}

}  // namespace
