// Files, byte-order marks and encodings.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <sstream>

#include "TestSupport.h"
#include "core/UCharsetUtil.h"
#include "core/UDateTimeUtil.h"
#include "core/UFileUtil.h"
#include "core/USysUtils.h"

TEST(CharsetUtil, ByteOrderMarksAndGuesses) {
  struct Case {
    std::string bytes, bom, detected;
  };
  const std::vector<Case> cases = {
      {"\xEF\xBB\xBF" "abc", "\xEF\xBB\xBF", "UTF-8"},
      {"\xFF\xFE" "a\0", "\xFF\xFE", "Unicode"},
      {"\xFE\xFF\0a", "\xFE\xFF", "Unicode Big Endian"},
      {std::string("A\0B\0", 4), "", "Unicode"},
      {std::string("\0A\0B", 4), "", "Unicode Big Endian"},
      {"A", "", "UTF-8"},
      {"", "", "UTF-8"},
      {"AB", "", "UTF-8"},
      {"\xEF\xBB", "", "UTF-8"},
      {"plain text", "", "UTF-8"},
  };
  testsupport::TempDir dir;
  int n = 0;
  for (const Case& c : cases) {
    std::string file = (dir / ("f" + std::to_string(n++))).string();
    testsupport::WriteFile(file, c.bytes);
    EXPECT_EQ(ReadFileBom(file), c.bom) << n;
    EXPECT_EQ(DetectFileCharset(file), c.detected) << n;
  }
  EXPECT_EQ(BomToCharsetName(""), "Ansi");
  EXPECT_EQ(BomToCharsetName("\xFF\xFE"), "Unicode");
  EXPECT_THROW(ReadFileBom((dir / "missing").string()), EFOpenError);
}

TEST(CharsetUtil, ReadStreamByteAtRestoresThePosition) {
  std::istringstream in("abcdef");
  in.seekg(2);
  EXPECT_EQ(ReadStreamByteAt(in, 1), 'a');
  EXPECT_EQ(ReadStreamByteAt(in, 6), 'f');
  EXPECT_EQ(ReadStreamByteAt(in, 7), -1);
  EXPECT_EQ(in.tellg(), 2);
}

TEST(CharsetUtil, Conversions) {
  EXPECT_EQ(AnsiToUtf8("caf\xE9 \x80 \x81"), "caf\xC3\xA9 \xE2\x82\xAC \xC2\x81");
  EXPECT_EQ(Utf8ToAnsi("caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD"), "caf\xE9 \x80 ?");
  std::string text = "A\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80";
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
  EXPECT_EQ(Utf8ToUtf16(text).size(), 5u);  // one surrogate pair
  EXPECT_EQ(Utf16BytesToUtf8(Utf8ToUtf16Bytes(text, true), true), text);
  EXPECT_EQ(Utf8ToUtf16Bytes("A", false), std::string("A\0", 2));
  EXPECT_TRUE(IsValidUtf8(text));
  EXPECT_FALSE(IsValidUtf8("\xC3"));
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // an encoded surrogate
}

TEST(FileUtil, SizesAndSizeTexts) {
  struct Case {
    int64_t size;
    std::string text;
  };
  const std::vector<Case> cases = {
      {0, "0 Bytes"},
      {1023, "1023 Bytes"},
      {1024, "1.000 KB"},
      {2048, "2.000 KB"},
      {1048575, "1023.999 KB"},
      {1048576, "   1.000 MB"},
      {int64_t(3) << 30, "3072.000 MB"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileSizeText(c.size), c.text) << c.size;

  testsupport::TempDir dir;
  std::string small = (dir / "small").string();
  testsupport::WriteFile(small, std::string(2048, 'x'));
  EXPECT_EQ(GetFileSize(small), 2048);
  EXPECT_EQ(GetFileSizeText(small), "2.000 KB");
  EXPECT_THROW(GetFileSize((dir / "missing").string()), EFOpenError);
}

TEST(FileUtil, LargeSparseFile) {
  testsupport::TempDir dir;
  std::string file = (dir / "sparse.bin").string();
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const int64_t size = int64_t(3) << 30;  // 3 GiB, holes only
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
  EXPECT_EQ(GetFileSize(file), size);
  EXPECT_EQ(GetFileSizeText(file), "3072.000 MB");
}

TEST(FileUtil, SizeTextIgnoresTheProcessLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  std::string saved = old ? old : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not generated";
  EXPECT_EQ(FileSizeText(2048), "2.000 KB");
  EXPECT_EQ(FileSizeText(1048576), "   1.000 MB");
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(FileUtil, NameParts) {
  struct Case {
    std::string path, base, withoutExt, ext, name, folder;
  };
  const std::vector<Case> cases = {
      {"/data/orders.csv", "orders", "/data/orders", ".csv", "orders.csv", "/data/"},
      {"a.txt.b.txt", "a.b.txt", "a.b.txt", ".txt", "a.txt.b.txt", ""},
      {"/data.d/noext", "noext", "/data.d/noext", "", "noext", "/data.d/"},
      {"C:\\in\\book.xlsx", "book", "C:\\in\\book", ".xlsx", "book.xlsx", "C:\\in\\"},
      // A folder holding the extension's text keeps it.
      {"/in.csv/orders.csv", "orders", "/in.csv/orders", ".csv", "orders.csv", "/in.csv/"},
      {"/x.txt/a.txt.b.txt", "a.b.txt", "/x.txt/a.b.txt", ".txt", "a.txt.b.txt", "/x.txt/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetFileBaseName(c.path), c.base) << c.path;
    EXPECT_EQ(RemoveFileExt(c.path), c.withoutExt) << c.path;
    EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
    EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
    EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
  }
  EXPECT_EQ(ChangeFileExt("/a/b.txt", ".csv"), "/a/b.csv");
  EXPECT_EQ(ChangeFileExt("/a.b/c", ".csv"), "/a.b/c.csv");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
}

TEST(FileUtil, TextFilesRoundTrip) {
  testsupport::TempDir dir;
  std::string file = (dir / "text.txt").string();
  WriteTextFile("line one\r\nline \xC3\xA4", file);
  EXPECT_EQ(testsupport::ReadFile(file), "line one\r\nline \xC3\xA4\r\n");
  EXPECT_EQ(ReadTextFile(file), "line one\r\nline \xC3\xA4\r\n");
  WriteTextFile("ignored", "");  // an empty name writes nothing

  struct Case {
    std::string bytes, text;
  };
  const std::vector<Case> cases = {
      {"\xEF\xBB\xBF" "a\nb", "a\r\nb\r\n"},
      {"\xFF\xFE" + std::string("a\0\n\0b\0", 6), "a\r\nb\r\n"},
      {"\xFE\xFF" + std::string("\0a\0\r\0\n\0b", 8), "a\r\nb\r\n"},
      {"caf\xE9\r", "caf\xC3\xA9\r\n"},  // not UTF-8: Windows-1252
      {"", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string f = (dir / ("t" + std::to_string(n++))).string();
    testsupport::WriteFile(f, c.bytes);
    EXPECT_EQ(ReadTextFile(f), c.text) << n;
  }
  EXPECT_THROW(WriteTextFile("x", (dir / "no" / "such" / "x.txt").string()), EInOutError);
}

TEST(FileUtil, CreateDirectoriesAndAtomicWrite) {
  testsupport::TempDir dir;
  std::string deep = (dir / "a" / "b" / "c").string();
  CreateDirectories(deep);
  EXPECT_TRUE(DirectoryExists(deep));
  CreateDirectories(deep);  // existing levels are fine
  std::string file = deep + "/f.txt";
  WriteFileAtomic(file, "first");
  WriteFileAtomic(file, "second");
  EXPECT_EQ(testsupport::ReadFile(file), "second");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(deep), std::filesystem::directory_iterator()), 1);
}

TEST(FileUtil, ModifiedTime) {
  testsupport::TempDir dir;
  std::string file = (dir / "m.txt").string();
  testsupport::WriteFile(file, "x");
  struct timespec times[2] = {{0, 0}, {0, 0}};
  // 2018-03-05 14:07:09 local time.
  struct tm lt {};
  lt.tm_year = 118;
  lt.tm_mon = 2;
  lt.tm_mday = 5;
  lt.tm_hour = 14;
  lt.tm_min = 7;
  lt.tm_sec = 9;
  lt.tm_isdst = -1;
  times[0].tv_sec = times[1].tv_sec = mktime(&lt);
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  TDateTimeParts p = DecodeDateTime(GetFileModifiedTime(file));
  EXPECT_EQ(p.Year, 2018);
  EXPECT_EQ(p.Month, 3);
  EXPECT_EQ(p.Day, 5);
  EXPECT_EQ(p.Hour, 14);
  EXPECT_EQ(p.Minute, 7);
  EXPECT_EQ(p.Second, 9);
  EXPECT_EQ(GetFileModifiedTime((dir / "missing").string()), EncodeDate(1601, 1, 1));
}

TEST(DateTimeUtil, EncodeAndDecode) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
  EXPECT_EQ(EncodeDate(2018, 3, 5), 43164);
  EXPECT_EQ(EncodeDate(1601, 1, 1), -109205);
  EXPECT_THROW(EncodeDate(2018, 2, 29), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  for (TDateTime v : {43164.5887, -1.25, 0.0, 2958465.99999}) {
    TDateTimeParts p = DecodeDateTime(v);
    EXPECT_NEAR(EncodeDateTime(p), v, 1.0 / 86400000.0) << v;
  }
  TDateTimeParts p = DecodeDateTime(EncodeDate(2016, 2, 29) + EncodeTime(23, 59, 59, 999));
  EXPECT_EQ(p.Year, 2016);
  EXPECT_EQ(p.Month, 2);
  EXPECT_EQ(p.Day, 29);
  EXPECT_EQ(p.MilliSecond, 999);
  EXPECT_EQ(FormatLogTimestamp(EncodeDate(2018, 3, 5) + EncodeTime(14, 7, 9, 123)), "2018-03-05 14:07:09:123");
}
