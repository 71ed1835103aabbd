// The fields-map text, the comma-separated name lists, and the keys of the
// file-to-collection item map.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestSupport.h"
#include "sources/UTxtSourceOptions.h"
#include "ui/mongo/model/UFieldsMapText.h"
#include "ui/mongo/model/UMongoCollectionDestOptions.h"
#include "ui/mongo/model/UMongoCollectionItemMapDestColumnOptions.h"
#include "ui/mongo/model/UMongoCollectionsContainOptions.h"
#include "ui/source/model/UFileItemMapSourceColumnOptions.h"

using testsupport::TempDir;
using testsupport::WriteFile;

// A row is written as five parts joined by "#": include, source, destination, format and flag,
// with -1 for true and 0 for false; "|" joins the rows. Empty parts keep their place, so the
// second row becomes "0#age###0", where the three "#" in a run enclose an empty destination and an
// empty format.
TEST(FieldsMapText, ReadsAndWrites) {
  std::vector<TFieldsMapItem> items = {{true, "name", "Name", "", false}, {false, "age", "", "", false}};
  EXPECT_EQ(FieldsMapToText(items), "-1#name#Name##0|0#age###0");
  EXPECT_EQ(FieldsMapToText({}), "");

  // The reader accepts more than the writer produces. Format and flag may be left out, an empty
  // flag is false, a number other than zero such as 5 is true, and the words True and False work
  // with blanks around them.
  struct Case {
    const char* Text;
    bool Include;
    const char* Dest;
    const char* Format;
    bool Flag;
  } cases[] = {{"-1#a#x", true, "x", "", false},
               {"0#a#x#yyyy-mm-dd#-1", false, "x", "yyyy-mm-dd", true},
               {" True#a#x##False ", true, "x", "", false},
               {"5#a##", true, "", "", false},
               // The blanks of a name at the end of an item are the name's.
               {"-1#a#trail ", true, "trail ", "", false},
               {"-1#a# lead#  #0", true, " lead", "  ", false}};
  // The size is asserted, not merely expected, because read[0] on an empty vector would be
  // undefined behaviour. The same guard stands before the other indexed reads below.
  for (const Case& c : cases) {
    auto read = FieldsMapFromText(c.Text);
    ASSERT_EQ(read.size(), 1u) << c.Text;
    EXPECT_EQ(read[0].Include, c.Include) << c.Text;
    EXPECT_EQ(read[0].Dest, c.Dest) << c.Text;
    EXPECT_EQ(read[0].Format, c.Format) << c.Text;
    EXPECT_EQ(read[0].Flag, c.Flag) << c.Text;
  }
  // In order: too few parts, an include that is neither a number nor a truth word (twice), a
  // trailing "|" that opens a second, empty row, and an unreadable flag. An empty row is thus an
  // error although an empty text is not.
  for (const char* bad : {"-1#a", "yes#a#x", "x#a#b", "-1#a#x|", "-1#a#x##maybe"})
    EXPECT_THROW(FieldsMapFromText(bad), EFieldsMapError) << bad;
  // The empty text is a map of no rows.
  for (const char* empty : {"", "  "}) EXPECT_TRUE(FieldsMapFromText(empty).empty()) << '"' << empty << '"';
}

// "#", "|" and "%" inside a name are written as "%" and two hex digits, so a separator in the text
// is always a real one. "%" must be escaped as well: the name "a%2Fb" is stored as "a%252Fb" and
// comes back with its own "%2F" intact. "=" stays plain in these rows.
TEST(FieldsMapText, NamesWithSeparatorsSurvive) {
  struct Case {
    TFieldsMapItem Item;
    const char* Text;
  } cases[] = {
      {{true, "a#b", "x|y", "", false}, "-1#a%23b#x%7Cy##0"},
      {{true, "100%", "p%25", "0.0%", true}, "-1#100%25#p%2525#0.0%25#-1"},
      {{false, "k=v", "k=v", "#,##0", false}, "0#k=v#k=v#%23,%23%230#0"},
      {{true, "a%2Fb", "c", "", false}, "-1#a%252Fb#c##0"},
  };
  // Each case is checked in both directions against a literal text. A mere round trip would still
  // pass if writer and reader changed together, and then texts already stored would no longer
  // read.
  for (const Case& c : cases) {
    EXPECT_EQ(FieldsMapToText({c.Item}), c.Text);
    auto read = FieldsMapFromText(c.Text);
    ASSERT_EQ(read.size(), 1u) << c.Text;
    EXPECT_EQ(read[0].Source, c.Item.Source) << c.Text;
    EXPECT_EQ(read[0].Dest, c.Item.Dest) << c.Text;
    EXPECT_EQ(read[0].Format, c.Item.Format) << c.Text;
  }
  // Texts written before escaping read as they did: a "%" that starts none
  // of the escapes stays, in either letter case of the hex digits.
  struct Old {
    const char* Text;
    const char* Source;
    const char* Dest;
  } olds[] = {{"-1#a%2Fb#50%##0", "a%2Fb", "50%"}, {"-1#a%7cb#c%3Dd", "a|b", "c%3Dd"}, {"-1#plain#name", "plain", "name"}};
  // "a%7cb" gives "a|b" because the lower-case digits name a known escape, while "c%3Dd" stays as
  // it is because "=" is not escaped within a row. The lone "%" in "50%" has no digits after it
  // and stays too.
  for (const Old& o : olds) {
    auto read = FieldsMapFromText(o.Text);
    ASSERT_FALSE(read.empty()) << o.Text;
    EXPECT_EQ(read[0].Source, o.Source) << o.Text;
    EXPECT_EQ(read[0].Dest, o.Dest) << o.Text;
  }
  // The second argument adds "=" to the escaped characters, which is needed where the name becomes
  // the key of a name=value entry. With false, "%3d" is ordinary text. An escape cut short by the
  // end of the text, as in "trailing%2", is kept as written.
  EXPECT_EQ(EscapeMapName("a=b%c", true), "a%3Db%25c");
  EXPECT_EQ(UnescapeMapName("a%3db%25c", true), "a=b%c");
  EXPECT_EQ(UnescapeMapName("a%3db", false), "a%3db");
  EXPECT_EQ(UnescapeMapName("trailing%2", true), "trailing%2");
}

// A name is put in quotes when it holds a blank, a comma or a quote, and its own quotes are
// doubled: say "hi" is written as "say ""hi""". An empty list is an empty text. The last case is a
// whole field map entry, quoted for the comma in its source name.
TEST(FieldsMapText, CommaTextQuotesWhatNeedsIt) {
  struct Case {
    TStringList List;
    const char* Text;
  } cases[] = {{{"a.csv", "b.csv"}, "a.csv,b.csv"},
               {{"my file.csv", "x"}, "\"my file.csv\",x"},
               {{"a,b", "say \"hi\""}, "\"a,b\",\"say \"\"hi\"\"\""},
               {{}, ""},
               {{"k=-1#a,b#x##0"}, "\"k=-1#a,b#x##0\""}};
  for (const Case& c : cases) {
    EXPECT_EQ(ToCommaText(c.List), c.Text);
    EXPECT_EQ(FromCommaText(c.Text), c.List) << c.Text;
  }
  // Outside quotes blanks separate names too.
  EXPECT_EQ(FromCommaText("a b, c"), (TStringList{"a", "b", "c"}));
}

TEST(FileToCollectionMap, KeysRoundTrip) {
  TempDir dir;
  const std::string session = (dir / "s.mla").string();
  TItemMapItems items;
  auto add = [&](bool include, const char* source, const char* dest) {
    auto item = std::make_unique<TItemMapItem>();
    item->Include = include;
    item->SourceName = source;
    item->DestName = dest;
    items.push_back(std::move(item));
  };
  add(true, "a.csv", "coll_a");
  add(false, "b.csv", "To Be Created");
  add(true, "my c.csv", "To Be Created");

  TFileItemMapSourceColumnOptions sources;
  // Both option objects work on the one list through this pointer and do not own it here. The list
  // is therefore declared first, so that it outlives them.
  sources.SetItems(&items);
  TMongoCollectionItemMapDestColumnOptions dests;
  dests.SetItems(&items);
  // Each entry is a file name, "=", and that file's field map. The second map holds a comma in
  // "q,r", so this list depends on quoting when it is saved.
  dests.FieldsMaps = {"a.csv=-1#id#id##0|0#x###0", "my c.csv=-1#q,r#q##0"};
  sources.SaveToFile(session, "Import");
  dests.SaveToFile(session, "Import");
  const std::string text = testsupport::ReadFile(session);
  // Both saves went to the same section, so finding both keys shows that the second save kept the
  // keys of the first. The excluded b.csv is still listed here; its 0 in CollectionMaps is what
  // marks it as left out.
  EXPECT_NE(text.find("SelectedFiles=a.csv,b.csv,\"my c.csv\""), std::string::npos) << text;
  EXPECT_NE(text.find("CollectionMaps=-1#a.csv#coll_a|0#b.csv#To Be Created|-1#my c.csv#To Be Created"),
            std::string::npos)
      << text;

  TItemMapItems loadedItems;
  TFileItemMapSourceColumnOptions loadedSources;
  loadedSources.SetItems(&loadedItems);
  TMongoCollectionItemMapDestColumnOptions loadedDests;
  loadedDests.SetItems(&loadedItems);
  // The order of the two loads matters to the counts checked. The source side fills the list with
  // all three selected files, then the destination side reduces it to the included rows.
  loadedSources.LoadFromFile(session, "Import");
  EXPECT_EQ(loadedItems.size(), 3u);
  loadedDests.LoadFromFile(session, "Import");
  ASSERT_EQ(loadedItems.size(), 2u);  // only included rows
  // With b.csv gone, "my c.csv" has moved from index 2 to index 1, and GetDestName follows the new
  // index.
  EXPECT_EQ(loadedItems[1]->SourceName, "my c.csv");
  EXPECT_EQ(loadedDests.GetDestName(1), "To Be Created");
  EXPECT_EQ(loadedDests.FieldsMaps, dests.FieldsMaps);
  // One list has two rows and the other still three, so an excluded row does not make the options
  // differ. The change to a field map just below does.
  EXPECT_TRUE(loadedDests.Equals(dests));
  loadedDests.FieldsMaps[1] += "|0#s###0";
  EXPECT_FALSE(loadedDests.Equals(dests));

  // A CollectionMaps row needs three parts and a readable include. "-1#a.csv" lacks the
  // destination and "x#a#b" has no valid include; both raise an exception and are not skipped.
  WriteFile(dir / "bad.mla", "[Import]\nCollectionMaps=-1#a.csv\n");
  EXPECT_THROW(loadedDests.LoadFromFile((dir / "bad.mla").string(), "Import"), Exception);
  WriteFile(dir / "bad.mla", "[Import]\nCollectionMaps=x#a#b\n");
  EXPECT_THROW(loadedDests.LoadFromFile((dir / "bad.mla").string(), "Import"), Exception);
}

// One file name is escaped in two ways. As a part of CollectionMaps "c=3%.csv" becomes
// "c=3%25.csv", but as the key of a FieldsMaps entry it becomes "c%3D3%25.csv", because there the
// first "=" ends the key.
TEST(FileToCollectionMap, NamesWithSeparatorsSurvive) {
  TempDir dir;
  const std::string session = (dir / "s.mla").string();
  TItemMapItems items;
  for (const char* name : {"a#1.csv", "b|2.csv", "c=3%.csv"}) {
    auto item = std::make_unique<TItemMapItem>();
    item->Include = true;
    item->SourceName = name;
    item->DestName = std::string("coll ") + name;
    items.push_back(std::move(item));
  }
  TMongoCollectionItemMapDestColumnOptions dests;
  dests.SetItems(&items);
  for (const auto& item : items) {
    TFieldsMapItem field{true, "col#|=%", "f#|=%", "", false};
    // The key has to come from FieldsMapsName both when storing and when looking up. With the bare
    // file name, the "=" in "c=3%.csv" would be taken for the end of the key.
    SetValueOfName(dests.FieldsMaps, TMongoCollectionItemMapDestColumnOptions::FieldsMapsName(item->SourceName),
                   FieldsMapToText({field}));
  }
  dests.SaveToFile(session, "Import");
  const std::string text = testsupport::ReadFile(session);
  EXPECT_NE(text.find("CollectionMaps=-1#a%231.csv#coll a%231.csv|-1#b%7C2.csv#coll b%7C2.csv|"
                      "-1#c=3%25.csv#coll c=3%25.csv"),
            std::string::npos)
      << text;
  // Behind the key's own "=" the field names keep theirs unescaped, as in "col%23%7C=%25":
  // whatever follows the first "=" belongs to the value.
  EXPECT_NE(text.find("c%3D3%25.csv=-1#col%23%7C=%25#f%23%7C=%25##0"), std::string::npos) << text;

  TItemMapItems loadedItems;
  TMongoCollectionItemMapDestColumnOptions loaded;
  loaded.SetItems(&loadedItems);
  // No source options are loaded here, so the destination side alone has to build the rows from
  // CollectionMaps in an empty list.
  loaded.LoadFromFile(session, "Import");
  ASSERT_EQ(loadedItems.size(), items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(loadedItems[i]->SourceName, items[i]->SourceName);
    EXPECT_EQ(loadedItems[i]->DestName, items[i]->DestName);
    const std::string map =
        ValueOfName(loaded.FieldsMaps, TMongoCollectionItemMapDestColumnOptions::FieldsMapsName(items[i]->SourceName));
    auto fields = FieldsMapFromText(map);
    ASSERT_EQ(fields.size(), 1u) << map;
    EXPECT_EQ(fields[0].Source, "col#|=%");
    EXPECT_EQ(fields[0].Dest, "f#|=%");
  }
}

TEST(MongoCollectionDestOptions, KeysAndDescription) {
  TempDir dir;
  const std::string session = (dir / "s.mlf").string();
  TMongoCollectionDestOptions o;
  o.Collection = "orders";
  o.LoadType = "Replace";
  for (const char* name : {"a", "b", "c"}) {
    TDestItemInfo info;
    info.Name = name;
    o.AddField(info);
  }
  o.SaveToFile(session, "Import");
  // Destination fields are joined by "|", not written as comma text, with the names in the order
  // they were added.
  EXPECT_NE(testsupport::ReadFile(session).find("DestFields=a|b|c"), std::string::npos);
  TMongoCollectionDestOptions loaded;
  loaded.LoadFromFile(session, "Import");
  EXPECT_TRUE(loaded.Equals(o));
  EXPECT_EQ(loaded.GetDestDesc(), "Collection: orders");
  {
    TMongoCollectionDestOptions odd;
    for (const char* name : {"a|b", "c#d", "e%f", "g=h"}) {
      TDestItemInfo info;
      info.Name = name;
      odd.AddField(info);
    }
    odd.SaveToFile((dir / "odd.mlf").string(), "Import");
    // "|", "#" and "%" are escaped, while "=" stays, since the key of the line has already ended
    // at the first "=".
    EXPECT_NE(testsupport::ReadFile(dir / "odd.mlf").find("DestFields=a%7Cb|c%23d|e%25f|g=h"), std::string::npos);
    TMongoCollectionDestOptions back;
    back.LoadFromFile((dir / "odd.mlf").string(), "Import");
    EXPECT_EQ(back.FieldNames, odd.FieldNames);
  }
  loaded.Collection = "Orders";
  // Collection names are compared with regard to letter case: "Orders" is not "orders".
  EXPECT_FALSE(loaded.Equals(o));

  // Blanks around the whole value are dropped, but empty names between or after separators count:
  // "a||b" is three names and "a|" is two. An empty value is no names at all, not one empty name.
  // Unknown escapes such as "%2F" stay as text.
  struct Case {
    const char* Value;
    TStringList Fields;
  } cases[] = {{" a|b ", {"a", "b"}},     {"a||b", {"a", "", "b"}},         {"a|", {"a", ""}},
               {"", {}},                 {"a%7Cb|c%23d", {"a|b", "c#d"}},  {"50%|x%2Fy", {"50%", "x%2Fy"}}};
  for (const Case& c : cases) {
    WriteFile(dir / "f.mlf", std::string("[Import]\nDestFields=") + c.Value + "\n");
    // A new object for each case keeps the names of the previous one from showing up in the
    // result.
    TMongoCollectionDestOptions f;
    f.LoadFromFile((dir / "f.mlf").string(), "Import");
    EXPECT_EQ(f.FieldNames, c.Fields) << c.Value;
  }
}

TEST(MongoCollectionsContainOptions, LoadTypeAndItemNames) {
  TempDir dir;
  TMongoCollectionsContainOptions o;
  o.LoadType = "Append";
  o.SaveToFile((dir / "s.mla").string(), "Import");
  TMongoCollectionsContainOptions loaded;
  loaded.LoadFromFile((dir / "s.mla").string(), "Import");
  EXPECT_EQ(loaded.LoadType, "Append");
  EXPECT_TRUE(loaded.Equals(o));
  // Both kinds of slash become "_" in an item name, so a path yields one flat name.
  EXPECT_EQ(loaded.GetItemName("data/2020\\jan"), "data_2020_jan");
  // IsNewItem looks the name up in this list with regard to letter case, so "A" is new although
  // "a" is there.
  loaded.CollectionNames = {"a", "b"};
  EXPECT_FALSE(loaded.IsNewItem("a"));
  EXPECT_TRUE(loaded.IsNewItem("A"));
  EXPECT_TRUE(loaded.IsNewItem("c"));
}

// Every list a session keeps (source and destination names, the item map,
// the per-file field maps, the chosen files) reads back as it was written,
// whatever its names hold: blanks at either end or inside, commas, quotes,
// the map separators, non-ASCII letters, line breaks and tabs.
TEST(SessionListKeys, EveryNameReadsBackAsWritten) {
  // Several rows put the awkward character at the very start or end of the joined value, where
  // trimming or unquoting would eat it. The row from "\"q1" to "q2\"" looks like one quoted text
  // as a whole. Names within a row must differ, because each one serves as a key of FieldsMaps
  // below.
  const std::vector<TStringList> rows = {
      {" lead", "mid", "trail "},
      {"First Name", "x,y", "id"},
      {" both ", "in  ner"},
      {"\"q1", "x", "q2\""},
      {"\"quoted\""},
      {"'a", "b'"},
      {"say \"hi\"", "a,\"b\",c"},
      {"p|q", "h#k", "k=v", "100%"},
      {"\xC3\x84rger", " \xC3\xBC ", "\xE5\x90\x8D\xE5\x89\x8D"},
      {"=lead", "#", "|"},
      {"Order\nDate", "a\tb", "line\r\nbreak", "end\t", "\tstart"},
  };
  TempDir dir;
  int n = 0;
  for (const TStringList& names : rows) {
    std::string trace;
    for (const std::string& name : names) trace += "[" + name + "]";
    SCOPED_TRACE(trace);
    const std::string session = (dir / ("s" + std::to_string(++n) + ".mla")).string();

    TTxtSourceOptions source;
    source.SourceFields = names;
    source.ExcludedSourceFields = names;
    TMongoCollectionDestOptions dest;
    for (const std::string& name : names) {
      TDestItemInfo info;
      info.Name = name;
      dest.AddField(info);
    }
    TItemMapItems items;
    for (const std::string& name : names) {
      auto item = std::make_unique<TItemMapItem>();
      item->Include = true;
      item->SourceName = name;
      item->DestName = name;
      items.push_back(std::move(item));
    }
    TFileItemMapSourceColumnOptions files;
    files.SetItems(&items);
    TMongoCollectionItemMapDestColumnOptions maps;
    maps.SetItems(&items);
    std::vector<TFieldsMapItem> fields;
    // Every file gets a map with all the names on both sides, so three names give three maps of
    // three rows. Each name is thus encoded inside a map text that is itself encoded as a list
    // entry.
    for (const std::string& name : names) fields.push_back({true, name, name, "", false});
    for (const std::string& name : names)
      SetValueOfName(maps.FieldsMaps, TMongoCollectionItemMapDestColumnOptions::FieldsMapsName(name),
                     FieldsMapToText(fields));
    // Four objects write to one section in turn. Reading starts after the last save, so a save
    // that dropped the keys of an earlier one would show.
    source.SaveToFile(session, "Import");
    dest.SaveToFile(session, "Import");
    files.SaveToFile(session, "Import");
    maps.SaveToFile(session, "Import");

    TTxtSourceOptions sourceBack;
    sourceBack.LoadFromFile(session, "Import");
    EXPECT_EQ(sourceBack.SourceFields, names);
    EXPECT_EQ(sourceBack.ExcludedSourceFields, names);
    TMongoCollectionDestOptions destBack;
    destBack.LoadFromFile(session, "Import");
    EXPECT_EQ(destBack.FieldNames, names);
    TItemMapItems itemsBack;
    TFileItemMapSourceColumnOptions filesBack;
    filesBack.SetItems(&itemsBack);
    filesBack.LoadFromFile(session, "Import");
    // This is checked before the maps are loaded into the same list, so the names seen here come
    // from SelectedFiles alone.
    EXPECT_EQ(filesBack.GetItemNames(), names);
    TMongoCollectionItemMapDestColumnOptions mapsBack;
    mapsBack.SetItems(&itemsBack);
    mapsBack.LoadFromFile(session, "Import");
    ASSERT_EQ(itemsBack.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(itemsBack[i]->SourceName, names[i]);
      EXPECT_EQ(mapsBack.GetDestName(int32_t(i)), names[i]);
    }
    EXPECT_EQ(mapsBack.FieldsMaps, maps.FieldsMaps);
    for (const std::string& name : names) {
      const auto read = FieldsMapFromText(
          ValueOfName(mapsBack.FieldsMaps, TMongoCollectionItemMapDestColumnOptions::FieldsMapsName(name)));
      ASSERT_EQ(read.size(), names.size());
      for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(read[i].Source, names[i]);
        EXPECT_EQ(read[i].Dest, names[i]);
      }
    }
  }
}

// Sessions saved before list values were enclosed run as they were saved:
// each list key reads as the list it was written as.
TEST(SessionListKeys, ListsOfOlderSessionsReadAsSaved) {
  // Several values here begin and end with a quote without being enclosed as a whole. Taking the
  // outer pair off SelectedFiles would leave q1 a.csv","q2 b.csv, which is no longer the saved
  // list.
  TempDir dir;
  const std::string session = (dir / "old.mla").string();
  WriteFile(session,
            "[Import]\r\n"
            "SelectedFiles=\"q1 a.csv\",\"q2 b.csv\"\r\n"
            "CollectionMaps=-1#q1 a.csv#one|-1#q2 b.csv#two\r\n"
            "FieldsMaps=\"q1 a.csv=-1#id#id##0|-1#First Name#First Name##0\","
            "\"q2 b.csv=-1#x,y#x,y##0|-1#Last Name#Last Name##0\"\r\n"
            "SourceFields=\"q\"|x|\"r\"\r\n"
            "DestFields=\"q\"|x|\"r\"\r\n");
  TItemMapItems items;
  TFileItemMapSourceColumnOptions files;
  files.SetItems(&items);
  files.LoadFromFile(session, "Import");
  EXPECT_EQ(files.GetItemNames(), (TStringList{"q1 a.csv", "q2 b.csv"}));
  TMongoCollectionItemMapDestColumnOptions maps;
  maps.SetItems(&items);
  maps.LoadFromFile(session, "Import");
  EXPECT_EQ(maps.FieldsMaps, (TStringList{"q1 a.csv=-1#id#id##0|-1#First Name#First Name##0",
                                          "q2 b.csv=-1#x,y#x,y##0|-1#Last Name#Last Name##0"}));
  TTxtSourceOptions source;
  source.LoadFromFile(session, "Import");
  // In a list joined by "|" the quotes are part of the names, unlike in the comma lists above,
  // where they enclose a name and are removed.
  EXPECT_EQ(source.SourceFields, (TStringList{"\"q\"", "x", "\"r\""}));
  TMongoCollectionDestOptions dest;
  dest.LoadFromFile(session, "Import");
  EXPECT_EQ(dest.FieldNames, (TStringList{"\"q\"", "x", "\"r\""}));
}
