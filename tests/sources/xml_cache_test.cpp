// The parsed-document cache (exact path, modification time and size decide;
// at most 21 documents) and the indicator that spreads repeated column
// names over their columns.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "common/src/xml/UxdErrors.h"
#include "core/UException.h"
#include "sources/UDuplicateColumnIndicator.h"
#include "sources/UXmlDocCache.h"

namespace fs = std::filesystem;

namespace {

std::string Doc(int n) { return "<r><v>" + std::to_string(n) + "</v></r>"; }

std::string RootValue(const std::shared_ptr<const TSimpleXml>& doc) {
  return doc->Root()->GetNodes(doc->Root()->LeadingNodeCount())->Value();
}

// Moves the file's modification time by a few nanoseconds, size unchanged.
void NudgeModificationTime(const std::string& file, long nanoseconds) {
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  times[1].tv_nsec = (times[1].tv_nsec + nanoseconds) % 1000000000L;
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

class XmlDocCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { TXmlDocCache::Clear(); }
  void TearDown() override { TXmlDocCache::Clear(); }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (FDir / name).string();
    testsupport::WriteFile(path, bytes);
    return path;
  }
  testsupport::TempDir FDir;
};

}  // namespace

TEST_F(XmlDocCacheTest, OneParsePerVersionOfAFile) {
  const std::string file = Write("a.xml", Doc(1));
  const auto first = TXmlDocCache::GetDocument(file);
  EXPECT_EQ(TXmlDocCache::GetDocument(file), first);

  // Same size, a modification time a few nanoseconds later: a new version.
  testsupport::WriteFile(file, Doc(2));
  NudgeModificationTime(file, 7);
  const auto second = TXmlDocCache::GetDocument(file);
  EXPECT_NE(second, first);
  EXPECT_EQ(RootValue(second), "2");
  EXPECT_EQ(RootValue(first), "1");  // still alive for whoever holds it

  // Same modification time, another size: a new version too.
  struct stat before;
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  testsupport::WriteFile(file, Doc(345));
  struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_EQ(RootValue(TXmlDocCache::GetDocument(file)), "345");
  EXPECT_EQ(TXmlDocCache::Count(), 1);
}

TEST_F(XmlDocCacheTest, PathsCompareExactly) {
  const std::string lower = Write("data.xml", Doc(1));
  const std::string upper = Write("DATA.xml", Doc(2));
  EXPECT_EQ(RootValue(TXmlDocCache::GetDocument(lower)), "1");
  EXPECT_EQ(RootValue(TXmlDocCache::GetDocument(upper)), "2");
  EXPECT_EQ(TXmlDocCache::Count(), 2);
}

TEST_F(XmlDocCacheTest, KeepsTwentyOneDocumentsDroppingTheEarliest) {
  std::vector<std::string> files;
  for (int i = 0; i < 22; ++i) files.push_back(Write("f" + std::to_string(i) + ".xml", Doc(i)));
  for (int i = 0; i < 21; ++i) TXmlDocCache::GetDocument(files[i]);
  EXPECT_EQ(TXmlDocCache::Count(), 21);

  // A reload keeps its place in the order of first load.
  testsupport::WriteFile(files[1], Doc(100));
  TXmlDocCache::GetDocument(files[1]);
  EXPECT_EQ(TXmlDocCache::FileNames()[1], files[1]);

  TXmlDocCache::GetDocument(files[21]);
  EXPECT_EQ(TXmlDocCache::Count(), 21);
  EXPECT_FALSE(TXmlDocCache::Contains(files[0]));
  EXPECT_EQ(TXmlDocCache::FileNames().front(), files[1]);
  EXPECT_EQ(TXmlDocCache::FileNames().back(), files[21]);
}

TEST_F(XmlDocCacheTest, LargeFilesAreNotAllKept) {
  const int64_t budget = TXmlDocCache::MaxCachedBytes();
  TXmlDocCache::SetMaxCachedBytes(120);  // two of the small files
  const std::string pad(40, ' ');
  const std::string a = Write("a.xml", Doc(1) + pad), b = Write("b.xml", Doc(2) + pad), c = Write("c.xml", Doc(3) + pad);
  TXmlDocCache::GetDocument(a);
  TXmlDocCache::GetDocument(b);
  EXPECT_EQ(TXmlDocCache::FileNames(), (std::vector<std::string>{a, b}));
  TXmlDocCache::GetDocument(c);
  EXPECT_EQ(TXmlDocCache::FileNames(), (std::vector<std::string>{b, c}));
  // A file larger than the whole budget is still kept while it is the one in use.
  const std::string big = Write("big.xml", Doc(4) + std::string(500, ' '));
  const auto doc = TXmlDocCache::GetDocument(big);
  EXPECT_EQ(TXmlDocCache::FileNames(), (std::vector<std::string>{big}));
  EXPECT_EQ(TXmlDocCache::GetDocument(big), doc);
  TXmlDocCache::SetMaxCachedBytes(budget);
}

// A page that closes lets go of its file: the document lasts while a reader
// holds it and goes with the last of them; the file is then parsed anew.
TEST_F(XmlDocCacheTest, AReleasedDocumentGoesWithItsLastReader) {
  const std::string a = Write("a.xml", Doc(1));
  std::shared_ptr<const TSimpleXml> reader = TXmlDocCache::GetDocument(a);
  const std::weak_ptr<const TSimpleXml> seen = reader;
  TXmlDocCache::Release(a);
  EXPECT_TRUE(TXmlDocCache::Contains(a));
  EXPECT_EQ(TXmlDocCache::GetDocument(a), reader);  // still read by someone
  reader.reset();
  EXPECT_TRUE(seen.expired());
  const auto again = TXmlDocCache::GetDocument(a);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(TXmlDocCache::GetDocument(a), again);  // held by the cache again
}

TEST_F(XmlDocCacheTest, AFailedLoadLeavesNoEntry) {
  const std::string file = Write("b.xml", Doc(1));
  TXmlDocCache::GetDocument(file);
  testsupport::WriteFile(file, "<r><v>cut");
  EXPECT_THROW(TXmlDocCache::GetDocument(file), EXmlParseError);
  EXPECT_FALSE(TXmlDocCache::Contains(file));
  EXPECT_THROW(TXmlDocCache::GetDocument(file), EXmlParseError);
  testsupport::WriteFile(file, Doc(5));
  EXPECT_EQ(RootValue(TXmlDocCache::GetDocument(file)), "5");

  EXPECT_THROW(TXmlDocCache::GetDocument((FDir / "missing.xml").string()), Exception);
  const std::string ebcdic = Write("e.xml", std::string("\x4C\x6F\xA7\x94", 4) + "rest");
  try {
    TXmlDocCache::GetDocument(ebcdic);
    FAIL() << "loaded";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "File \"" + ebcdic + "\" is in an unsupported encoding (ebcdic).");
  }
  EXPECT_FALSE(TXmlDocCache::Contains(ebcdic));
}

TEST(DuplicateColumnIndicator, SpreadsOccurrencesOverTheirColumns) {
  const TStringList columns = {"a", "b", "A", "c", "a", "d.e", "\xC3\x89t\xC3\xA9"};
  TDuplicateColumnIndicator indicator;
  indicator.SetColumns(&columns);
  EXPECT_EQ(indicator.RepeatedColumns(), TStringList{"a=0,2,4"});

  const struct {
    const char* Path;
    int Index;
  } record[] = {
      {"b", 1}, {"a", 0}, {"c", 3}, {"A", 2}, {"b", 1}, {"a", 4}, {"a", -1}, {"x", -1}, {"D.E", 5},
      {"\xC3\xA9T\xC3\x89", 6},  // non-ASCII letters in the other case
  };
  for (const auto& step : record) EXPECT_EQ(indicator.IndexOfColumn(step.Path), step.Index) << step.Path;

  indicator.ResetOccurrences();
  EXPECT_EQ(indicator.IndexOfColumn("a"), 0);
  EXPECT_EQ(indicator.IndexOfColumn("a"), 2);

  const TStringList none;
  indicator.SetColumns(&none);
  EXPECT_EQ(indicator.IndexOfColumn("a"), -1);
  EXPECT_TRUE(indicator.RepeatedColumns().empty());
}
