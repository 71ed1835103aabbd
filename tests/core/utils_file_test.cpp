// Files, byte-order marks and encodings.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>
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
  // Without a mark, the place of the zero bytes decides: after each letter means little-endian,
  // before it big-endian. Those two rows pass a length of 4 to keep their zeros. The marked rows
  // are plain literals that end at their first zero, so their files hold three and two bytes.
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
    // n has already been raised here, so the number in a message is one above the one in the file
    // name: f3 is reported as 4.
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
  // Positions count from 1, so 6 is the last of the six bytes and 7 is past the end, which gives
  // -1 instead of an exception.
  EXPECT_EQ(ReadStreamByteAt(in, 1), 'a');
  EXPECT_EQ(ReadStreamByteAt(in, 6), 'f');
  EXPECT_EQ(ReadStreamByteAt(in, 7), -1);
  // tellg() answers -1 on a stream in a failed state. After the read past the end, this therefore
  // checks that the error state was cleared as well as the position put back.
  EXPECT_EQ(in.tellg(), 2);
}

TEST(CharsetUtil, Conversions) {
  // In Windows-1252 the byte 80 is the euro sign, U+20AC. The byte 81 has no character there and
  // passes through as U+0081, so it is not lost.
  EXPECT_EQ(AnsiToUtf8("caf\xE9 \x80 \x81"), "caf\xC3\xA9 \xE2\x82\xAC \xC2\x81");
  // A character that Windows-1252 does not have becomes one question mark, however many UTF-8
  // bytes it took.
  EXPECT_EQ(Utf8ToAnsi("caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD"), "caf\xE9 \x80 ?");
  // One character each of one, two, three and four UTF-8 bytes. In UTF-16 they take 1 + 1 + 1 + 2
  // units, the 5 expected below.
  std::string text = "A\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80";
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
  EXPECT_EQ(Utf8ToUtf16(text).size(), 5u);  // one surrogate pair
  // The flag selects the byte order, true being big-endian, and must be the same in both
  // directions. No byte-order mark is added, as the two bytes for A show.
  EXPECT_EQ(Utf16BytesToUtf8(Utf8ToUtf16Bytes(text, true), true), text);
  EXPECT_EQ(Utf8ToUtf16Bytes("A", false), std::string("A\0", 2));
  EXPECT_TRUE(IsValidUtf8(text));
  // A lead byte whose continuation byte is missing.
  EXPECT_FALSE(IsValidUtf8("\xC3"));
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // an encoded surrogate
}

TEST(FileUtil, SizesAndSizeTexts) {
  struct Case {
    int64_t size;
    std::string text;
  };
  // Sizes below 1024 are plain bytes, then come KB and from 1048576 on MB, which is the largest
  // unit used. Only the MB number is padded, to eight characters: 1.000 gets three blanks and
  // 3072.000 fills the width. 1048575 / 1024 is 1023.99902, so it still reads as KB.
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
  // 3 GiB is above 2147483647, so a size that passes through a signed 32-bit value anywhere would
  // come out wrong. ftruncate extends the file without writing data, which keeps the test quick
  // and small on disk.
  const int64_t size = int64_t(3) << 30;  // 3 GiB, holes only
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
  EXPECT_EQ(GetFileSize(file), size);
  EXPECT_EQ(GetFileSizeText(file), "3072.000 MB");
}

TEST(FileUtil, SizeTextIgnoresTheProcessLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  // The text is copied because a later setlocale call may overwrite the storage the pointer refers
  // to.
  std::string saved = old ? old : "C";
  // This locale writes a decimal comma, so a formatter that follows the process locale would give
  // 2,000 KB.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not generated";
  EXPECT_EQ(FileSizeText(2048), "2.000 KB");
  EXPECT_EQ(FileSizeText(1048576), "   1.000 MB");
  // The locale belongs to the whole process and would otherwise leak into tests that run later.
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(FileUtil, NameParts) {
  struct Case {
    std::string path, base, withoutExt, ext, name, folder;
  };
  // What is cut from the name is the first place where the extension's text occurs, not the last:
  // a.txt.b.txt loses its first .txt and becomes a.b.txt. Both kinds of slash end a folder, and a
  // dot in a folder, as in /data.d/noext, does not start an extension.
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
  // The name itself has no extension, so the new one is appended and the dot in the folder is left
  // alone.
  EXPECT_EQ(ChangeFileExt("/a.b/c", ".csv"), "/a.b/c.csv");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
}

TEST(FileUtil, TextFilesRoundTrip) {
  testsupport::TempDir dir;
  std::string file = (dir / "text.txt").string();
  // The text is written as it is, with one closing line break added.
  WriteTextFile("line one\r\nline \xC3\xA4", file);
  EXPECT_EQ(testsupport::ReadFile(file), "line one\r\nline \xC3\xA4\r\n");
  EXPECT_EQ(ReadTextFile(file), "line one\r\nline \xC3\xA4\r\n");
  WriteTextFile("ignored", "");  // an empty name writes nothing

  struct Case {
    std::string bytes, text;
  };
  // The text comes back as UTF-8 without its mark. LF, CR and CRLF each become CRLF, and a last
  // line without a break gets one. An empty file stays empty and gains no line.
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
  // Missing folders are not created on the way; the write fails instead.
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
  // Unlike the moves tested below, this write is meant to replace a file that is there.
  WriteFileAtomic(file, "second");
  EXPECT_EQ(testsupport::ReadFile(file), "second");
  // f.txt must be the only entry, so neither write may leave a helper file in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(deep), std::filesystem::directory_iterator()), 1);
}

// A processed file is moved only to a name no file has: a file of the
// target's name is never replaced, whichever way the move takes (a rename
// that refuses, a hard link, a copy onto another file system).
TEST(FileUtil, AMoveNeverReplacesAFile) {
  namespace fs = std::filesystem;
  using TMove = std::string (*)(std::string_view, std::string_view);
  struct Way {
    const char* name;
    TMove move;
  };
  // All three ways share one signature and report failure as the system's error text instead of
  // raising, which lets one table of cases serve them all.
  const Way ways[] = {{"rename", MoveFileNoReplace}, {"link", MoveFileByLink}, {"copy", MoveFileByCopy}};
  enum class Target { Free, Taken, TakenByFolder };
  struct Case {
    const char* name;
    bool sourceThere;
    bool sourceIsFolder;
    Target target;
    bool otherFileSystem;
    std::string reason;  // empty: moved
  };
  // A folder as the source is refused even where a plain rename could move it, so the three ways
  // agree on what they accept.
  const std::vector<Case> cases = {
      {"target free", true, false, Target::Free, false, ""},
      {"target taken", true, false, Target::Taken, false, "File exists"},
      {"target a folder", true, false, Target::TakenByFolder, false, "File exists"},
      {"source missing", false, false, Target::Free, false, "No such file or directory"},
      {"source a folder", true, true, Target::Free, false, "Is a directory"},
      {"other file system, target free", true, false, Target::Free, true, ""},
      {"other file system, target taken", true, false, Target::Taken, true, "File exists"},
  };
  testsupport::TempDir dir;
  // /dev/shm is a file system of its own here, where there is one.
  std::error_code ec;
  // The process id keeps two test runs at the same time out of each other's folder.
  const fs::path other = fs::path("/dev/shm") / ("brindlecast-move-" + std::to_string(::getpid()));
  // False when /dev/shm does not exist or the folder cannot be made; the cases that need a second
  // file system are then left out.
  const bool haveOther = fs::create_directory(other, ec) && !ec;
  int n = 0;
  for (const Way& way : ways) {
    for (const Case& c : cases) {
      // A hard link cannot reach across file systems, so that way has no such case.
      if (c.otherFileSystem && (!haveOther || way.move == MoveFileByLink)) continue;
      const std::string label = std::string(way.name) + ": " + c.name;
      // Each case has names of its own, so what a refused move leaves in place cannot disturb the
      // next case.
      const fs::path from = dir / ("in" + std::to_string(n));
      const fs::path to = (c.otherFileSystem ? other : dir.path()) / ("out" + std::to_string(n));
      ++n;
      if (c.sourceIsFolder) {
        fs::create_directory(from);
      } else if (c.sourceThere) {
        // Source and target hold different texts, so a replaced target shows in its content and
        // not just by its presence.
        testsupport::WriteFile(from, "moved " + label);
      }
      if (c.target == Target::Taken) testsupport::WriteFile(to, "kept " + label);
      if (c.target == Target::TakenByFolder) fs::create_directory(to);
      const std::string reason = way.move(from.string(), to.string());
      EXPECT_EQ(reason, c.reason) << label;
      if (c.reason.empty()) {
        EXPECT_FALSE(fs::exists(from)) << label;
        EXPECT_EQ(testsupport::ReadFile(to), "moved " + label) << label;
        continue;
      }
      // Nothing changed: the source where it was, the target as it was.
      EXPECT_EQ(fs::exists(from), c.sourceThere) << label;
      if (c.sourceThere && !c.sourceIsFolder) {
        EXPECT_EQ(testsupport::ReadFile(from), "moved " + label) << label;
      }
      if (c.target == Target::Taken) {
        EXPECT_EQ(testsupport::ReadFile(to), "kept " + label) << label;
      }
      if (c.target == Target::TakenByFolder) {
        EXPECT_TRUE(fs::is_directory(to)) << label;
      }
      // With a free target the refusal was due to the source, and not even an empty file may have
      // been created.
      if (c.target == Target::Free) {
        EXPECT_FALSE(fs::exists(to)) << label;
      }
    }
  }
  // This folder lies outside dir and has to be removed separately. The error code keeps a failed
  // clean-up from throwing.
  if (haveOther) fs::remove_all(other, ec);
}

// A move onto another file system that fails on the way (the disk fills, or
// it is read-only) leaves nothing under the target's name and gives the real
// reason; the source stays whole, and a later move of that name, once there
// is room, goes through.
TEST(FileUtil, AMoveThatFailsOnTheWayLeavesNothingBehind) {
  namespace fs = std::filesystem;
  using TMove = std::string (*)(std::string_view, std::string_view);
  // The link way is absent because the target is on another file system.
  const std::pair<const char*, TMove> ways[] = {{"move", MoveFileNoReplace}, {"copy", MoveFileByCopy}};
  struct Case {
    const char* name;
    bool readOnly;
    std::string reason;
  };
  const Case cases[] = {
      {"full disk", false, "No space left on device"},
      {"read-only disk", true, "Read-only file system"},
  };
  testsupport::TempDir dir;
  // Four times the size of the small file system, so the copy starts and then runs out of space
  // partway.
  std::string big(256 * 1024, 'x');
  for (size_t i = 0; i < big.size(); i += 64) big[i] = '\n';
  for (const auto& [wayName, move] : ways) {
    for (const Case& c : cases) {
      const std::string label = std::string(wayName) + ": " + c.name;
      testsupport::SmallFileSystem small(64 * 1024, c.readOnly);
      REQUIRE_SMALL_FILE_SYSTEM(small);
      const fs::path from = dir / "export.csv";
      testsupport::WriteFile(from, big);
      const fs::path to = small / "export.csv";
      // The reason must be the disk's own, not the cross-device error with which a rename between
      // file systems fails.
      EXPECT_EQ(move(from.string(), to.string()), c.reason) << label;
      EXPECT_FALSE(fs::exists(to)) << label;
      EXPECT_EQ(testsupport::ReadFile(from), big) << label;
      // A read-only disk would refuse the smaller file too.
      if (c.readOnly) continue;
      // Room again: the name is free, and the move goes through.
      testsupport::WriteFile(from, "small");
      // The disk was full a moment ago, so this also shows that the failed copy gave its space
      // back.
      EXPECT_EQ(move(from.string(), to.string()), "") << label;
      EXPECT_EQ(testsupport::ReadFile(to), "small") << label;
      EXPECT_FALSE(fs::exists(from)) << label;
    }
  }
}

// A file that appears under the target's name while the move runs is never
// replaced. Another writer keeps making a file of that name (only when the
// name is free) and removing it again; after making one it reads it back:
// it must find its own content, whichever moment the moves fall on.
TEST(FileUtil, AFileThatAppearsDuringAMoveIsNeverReplaced) {
  using TMove = std::string (*)(std::string_view, std::string_view);
  const std::pair<const char*, TMove> ways[] = {
      {"rename", MoveFileNoReplace}, {"link", MoveFileByLink}, {"copy", MoveFileByCopy}};
  testsupport::TempDir dir;
  const std::string from = (dir / "in.csv").string();
  const std::string to = (dir / "out.csv").string();
  // What the file holds; empty when it is gone.
  auto read = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  for (const auto& [name, move] : ways) {
    // Both threads use these, hence the atomics. They are declared before the thread and must
    // outlive it.
    std::atomic<bool> stop{false};
    std::atomic<int> replaced{0}, made{0};
    std::thread other([&] {
      while (!stop.load()) {
        // O_EXCL makes the call fail when the name exists, so this thread can never overwrite a
        // file that was moved there.
        const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) continue;
        const bool written = ::write(fd, "other", 5) == 5;
        ::close(fd);
        ++made;
        // From creation to the unlink the name belongs to this thread, so other content can only
        // come from a move that replaced the file. A short write is not counted.
        if (written && read(to) != "other") ++replaced;
        ::unlink(to.c_str());
      }
    });
    int moved = 0, refused = 0;
    testsupport::WriteFile(from, "moved");
    // One replaced file proves the failure, so the loop ends there instead of running all rounds.
    for (int i = 0; i < 20000 && replaced == 0; ++i) {
      const std::string reason = move(from, to);
      // A refused move leaves the source in place, so the next round can try again without writing
      // it anew.
      if (!reason.empty()) {
        EXPECT_EQ(reason, "File exists") << name;
        ++refused;
        continue;
      }
      ++moved;
      // The moved file holds the name until it is put back.
      EXPECT_EQ(read(to), "moved") << name;
      // The other thread unlinks only a file it has just created. If the moved file is gone, both
      // held the name at once. The loop is left with break, because returning would destroy a
      // thread that is still joinable and end the process.
      if (::unlink(to.c_str()) != 0) {
        ADD_FAILURE() << name << ": the moved file was gone";
        break;
      }
      testsupport::WriteFile(from, "moved");
    }
    // The flag has to be set before join, or the other thread would never end. After the join the
    // counters are final.
    stop = true;
    other.join();
    EXPECT_EQ(replaced, 0) << name << ": a file that appeared during a move was replaced (" << moved << " moved, "
                           << refused << " refused, " << made << " made by the other writer)";
    ::unlink(to.c_str());
  }
}

TEST(FileUtil, ModifiedTime) {
  testsupport::TempDir dir;
  std::string file = (dir / "m.txt").string();
  testsupport::WriteFile(file, "x");
  struct timespec times[2] = {{0, 0}, {0, 0}};
  // 2018-03-05 14:07:09 local time.
  struct tm lt {};
  // tm_year counts from 1900 and tm_mon from 0, so 118 and 2 mean March 2018.
  lt.tm_year = 118;
  lt.tm_mon = 2;
  lt.tm_mday = 5;
  lt.tm_hour = 14;
  lt.tm_min = 7;
  lt.tm_sec = 9;
  // A negative value lets mktime work out whether summer time applies, so the test holds in any
  // time zone.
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
  // A missing file gives this fixed date instead of an exception, unlike GetFileSize.
  EXPECT_EQ(GetFileModifiedTime((dir / "missing").string()), EncodeDate(1601, 1, 1));
}

TEST(DateTimeUtil, EncodeAndDecode) {
  // Day 0 is 1899-12-30. Later dates count up from it and earlier ones are negative.
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
  EXPECT_EQ(EncodeDate(2018, 3, 5), 43164);
  EXPECT_EQ(EncodeDate(1601, 1, 1), -109205);
  EXPECT_THROW(EncodeDate(2018, 2, 29), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  for (TDateTime v : {43164.5887, -1.25, 0.0, 2958465.99999}) {
    TDateTimeParts p = DecodeDateTime(v);
    // The parts go no finer than a millisecond, so the value may differ by up to one millisecond,
    // written as a fraction of a day. -1.25 covers a moment before day 0.
    EXPECT_NEAR(EncodeDateTime(p), v, 1.0 / 86400000.0) << v;
  }
  // The last millisecond of a leap day must not be rounded into March 1.
  TDateTimeParts p = DecodeDateTime(EncodeDate(2016, 2, 29) + EncodeTime(23, 59, 59, 999));
  EXPECT_EQ(p.Year, 2016);
  EXPECT_EQ(p.Month, 2);
  EXPECT_EQ(p.Day, 29);
  EXPECT_EQ(p.MilliSecond, 999);
  EXPECT_EQ(FormatLogTimestamp(EncodeDate(2018, 3, 5) + EncodeTime(14, 7, 9, 123)), "2018-03-05 14:07:09:123");
}
