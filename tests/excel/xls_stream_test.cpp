// The XLS container layer: the compound-file reader, the workbook stream with
// its record headers and continued reads, RC4 decryption and the writer.
// Fixtures come from tests/excel/fixtures/make_xls_fixtures.py.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "excel/xls/UCompoundFile.h"
#include "excel/xls/URC4.h"
#include "excel/xls/XLSStream5.h"
#include "tests/fuzz/CompoundFileRead.h"

namespace {

std::string FixturePath(const std::string& name) {
  return (testsupport::SourceDir() / "tests/excel/fixtures" / name).string();
}

// Inflates in 64 KB pieces until zlib reports something other than Z_OK. Cut or damaged input ends
// the loop with another code, which fails the test through the Z_STREAM_END check while the
// partial output is still returned.
std::string Gunzip(const std::string& packed) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
  // wrapper.
  inflateInit2(&z, 16 + MAX_WBITS);
  std::string out;
  char buffer[65536];
  // zlib declares its input pointer without const but does not write through it, so the cast is
  // harmless to the caller's string.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  int rc;
  do {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  } while (rc == Z_OK);
  inflateEnd(&z);
  EXPECT_EQ(rc, Z_STREAM_END);
  return out;
}

// The fixture's bytes (unpacked when it is gzip-compressed).
std::string FixtureBytes(const std::string& name) {
  std::string bytes = testsupport::ReadFile(FixturePath(name));
  // The length is tested first because name.size() - 3 would wrap round for a shorter name and
  // make substr throw.
  if (name.size() > 3 && name.substr(name.size() - 3) == ".gz") bytes = Gunzip(bytes);
  return bytes;
}

// A path to the fixture as a file on disk (unpacked into dir when needed).
std::string FixtureFile(const testsupport::TempDir& dir, const std::string& name) {
  // An unpacked fixture lives inside dir, so the caller has to keep dir for as long as it uses the
  // path. An unpacked copy is not needed for other fixtures: the path then points at the
  // repository's own file, which tests must not write to.
  if (name.size() > 3 && name.substr(name.size() - 3) == ".gz") {
    const auto path = dir / name.substr(0, name.size() - 3);
    testsupport::WriteFile(path, FixtureBytes(name));
    return path.string();
  }
  return FixturePath(name);
}

struct TRecord {
  uint16_t Id;
  std::string Data;
  int64_t Offset;  // of the header in the stream
  // Offset is left out on purpose: the same record can stand at another place in a twin stream,
  // for instance behind an added FILEPASS record.
  bool operator==(const TRecord& o) const { return Id == o.Id && Data == o.Data; }
};

// Every record of an opened stream from offset 0; BOF records are read as
// BOF, and FILEPASS turns decryption on with the default password.
std::vector<TRecord> ReadRecords(TXLSStream& s, bool* decrypted = nullptr) {
  std::vector<TRecord> out;
  // Starting from offset 0 lets a test call this again on a stream that was already read or only
  // just opened.
  s.Seek(0, 0);
  TBIFFHeader h;
  std::string buffer;
  for (;;) {
    const int64_t at = s.Position();
    // A header is 4 bytes; fewer means the end of the stream, and the loop has no other regular
    // way out.
    if (s.ReadHeader(h) < 4) break;
    buffer.assign(h.Length, '\0');
    uint32_t n;
    // The low byte 0x09 covers the BOF ids of the several BIFF versions, such as 0x0009, 0x0209,
    // 0x0409 and 0x0809. BOF data stays clear in an encrypted workbook, so it must not go through
    // the decrypting Read.
    if ((h.RecID & 0xFF) == 0x09)
      n = s.ReadBOF(buffer.data(), h.Length);
    else
      n = s.Read(buffer.data(), h.Length);
    buffer.resize(n);
    out.push_back({h.RecID, buffer, at});
    // The password has to be set before the next record is read, because the data after FILEPASS
    // is encrypted. The record itself was stored just above, so the list holds its bytes as they
    // stand in the file.
    if (h.RecID == 0x002F) {
      const bool ok = s.SetPassword(buffer.data(), buffer.size(), "VelvetSweatshop");
      if (decrypted) *decrypted = ok;
    }
    // A record cut off by the end of the stream is kept with the bytes that were there, and the
    // reading stops.
    if (n < h.Length) break;
  }
  return out;
}

std::string Hex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out.push_back(digits[p[i] >> 4]);
    out.push_back(digits[p[i] & 15]);
  }
  return out;
}

// An empty result means that nothing was thrown. Exceptions not derived from Exception pass
// through and fail the calling test.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

}  // namespace

// ---------------------------------------------------------------- RC4

TEST(RC4, PublishedVectors) {
  // RFC 6229: keystream at offsets 0, 16, 1024 and 4096.
  struct Case {
    std::vector<uint8_t> key;
    size_t offset;
    const char* hex;
  } cases[] = {
      {{1, 2, 3, 4, 5}, 0, "b2396305f03dc027ccc3524a0a1118a8"},
      {{1, 2, 3, 4, 5}, 16, "6982944f18fc82d589c403a47a0d0919"},
      {{1, 2, 3, 4, 5}, 1024, "30abbcc7c20b01609f23ee2d5f6bb7df"},
      {{1, 2, 3, 4, 5}, 4096, "ff25b58995996707e51fbdf08b34d875"},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 16, "5248c4959014126a6e8a84f11d1a9e1c"},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 1024, "bdf0324e6083dcc6d3cedd3ca8c53c16"},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 4096, "a36a4c301ae8ac13610ccbc12256cacc"},
  };
  for (const auto& c : cases) {
    // RC4 XORs its keystream onto the data, so applying it to zero bytes lays the keystream bare.
    // Skip must leave the cipher in the same state as encrypting that many bytes does, which the
    // second half of the loop checks.
    TRC4 skipped(c.key.data(), c.key.size());
    skipped.Skip(c.offset);
    uint8_t block[16] = {};
    skipped.Apply(block, 16);
    EXPECT_EQ(Hex(block, 16), c.hex) << "offset " << c.offset;
    // The same bytes when the keystream is used up by encrypting instead.
    TRC4 applied(c.key.data(), c.key.size());
    std::vector<uint8_t> zeros(c.offset + 16, 0);
    applied.Apply(zeros.data(), zeros.size());
    EXPECT_EQ(Hex(zeros.data() + c.offset, 16), c.hex);
  }
  // Two keystreams made side by side: each the same as made alone.
  const uint8_t key5[] = {1, 2, 3, 4, 5};
  const uint8_t key16[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // 1040 bytes reach just far enough for the vectors at offsets 0, 16 and 1024, since 1024 + 16 =
  // 1040. The 16-byte key is passed first, so its keystream lands in the first buffer.
  std::vector<uint8_t> first(1040), second(1040);
  TRC4::KeyStreamPair(key16, sizeof key16, key5, sizeof key5, first.data(), second.data(), first.size());
  for (const auto& c : cases) {
    const auto& stream = c.key.size() == 16 ? first : second;
    // The vectors at offset 4096 would need 4112 bytes and are passed over here.
    if (c.offset + 16 > stream.size()) continue;
    EXPECT_EQ(Hex(stream.data() + c.offset, 16), c.hex) << "offset " << c.offset;
  }
}

// ---------------------------------------------------------------- compound files

TEST(CompoundFile, VersionsAndMiniStream) {
  // Each file is paired with a twin that stores the same workbook stream in another layout, such
  // as another sector size, so the bytes read must not depend on how the container is arranged.
  struct Case {
    const char* file;
    uint16_t major;
    bool mini;
    const char* twin;  // a file holding the same workbook stream
  } cases[] = {
      {"wb_v3.xls", 3, false, "wb_v4.xls"},
      {"wb_v4.xls", 4, false, "with_summary.xls"},
      {"wb_v3_mini.xls", 3, true, "wb_v4_mini.xls"},
      {"wb_v4_mini.xls", 4, true, "lower_case.xls"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = FixtureBytes(c.file);
    ASSERT_TRUE(TCompoundFile::IsCompoundFile(bytes));
    TCompoundFile file(bytes);
    EXPECT_EQ(file.MajorVersion(), c.major);
    EXPECT_EQ(file.SectorSize(), c.major == 3 ? 512u : 4096u);
    const int index = file.FindStream("Workbook");
    ASSERT_GE(index, 0);
    // The shift is the power of two of the sector size: 6 for the 64-byte sectors of the mini
    // stream, 9 for 512 and 12 for 4096 bytes. Small streams sit in the mini stream whatever the
    // file's version.
    EXPECT_EQ(file.StreamMap(index).SectorShift, c.mini ? 6u : (c.major == 3 ? 9u : 12u));
    const std::string stream = file.ReadStream(index);
    EXPECT_EQ(stream.size(), file.Entries()[index].Size);
    const std::string twinBytes = FixtureBytes(c.twin);
    TCompoundFile twin(twinBytes);
    EXPECT_EQ(twin.ReadStream(twin.FindStream("workbook")), stream);
  }
}

// Case is ignored but the whole name has to match, so neither "Workbook2" nor the tail "Book"
// finds the workbook. A negative index means not found, and callers must test for it before using
// the index.
TEST(CompoundFile, NamesMatchWithoutRegardToCase) {
  const std::string bytes = FixtureBytes("with_summary.xls");
  TCompoundFile file(bytes);
  for (const char* name : {"Workbook", "WORKBOOK", "workbook", "wOrKbOoK"}) EXPECT_GE(file.FindStream(name), 0) << name;
  EXPECT_GE(file.FindStream("\x05summaryinformation"), 0);
  EXPECT_LT(file.FindStream("Workbook2"), 0);
  EXPECT_LT(file.FindStream("Book"), 0);
  EXPECT_LT(file.FindStream("Root Entry"), 0);  // the root is no stream below itself
}

TEST(CompoundFile, DifatSectorsForALargeStream) {
  const std::string bytes = FixtureBytes("difat_v3.xls.gz");
  // The header lists 109 FAT sectors of 128 entries, each entry standing for a 512-byte sector:
  // 109 * 128 * 512 = 7143424 bytes. Only a larger file needs DIFAT sectors, so this guards the
  // point of the fixture.
  ASSERT_GT(bytes.size(), 109u * 128 * 512);
  uint32_t difatSectors;
  // The header field at byte 72 holds the number of DIFAT sectors. memcpy reads it without asking
  // anything of the string's alignment.
  std::memcpy(&difatSectors, bytes.data() + 72, 4);
  EXPECT_GE(difatSectors, 1u);
  testsupport::TempDir dir;
  TXLSStream s;
  EXPECT_EQ(s.OpenRead(FixtureFile(dir, "difat_v3.xls.gz")), xvExcel97);
  const auto records = ReadRecords(s);
  uint64_t total = 0;
  // Every record takes 4 header bytes plus its data. When the sum equals StreamSize, no byte was
  // lost or read twice where one sector run ends and the next begins.
  for (const auto& r : records) total += 4 + r.Data.size();
  EXPECT_EQ(total, s.StreamSize);
  EXPECT_GT(s.StreamSize, 7'000'000u);
  EXPECT_EQ(records.back().Id, 0x000A);
  // The pages read are handed back on the way; a second pass from the start
  // maps them again.
  EXPECT_EQ(ReadRecords(s), records);
}

TEST(CompoundFile, DamagedFilesGiveCleanErrors) {
  struct Case {
    const char* file;
    const char* found;
  } cases[] = {
      {"damaged_fat_loop.xls", "chain loops at sector"},
      {"damaged_mini_loop.xls", "chain loops at sector"},
      {"damaged_dir_loop.xls", "directory tree loops at entry"},
      {"damaged_sector_beyond.xls", "beyond the end of the file"},
      {"damaged_chain_beyond.xls", "beyond the end of the file"},
      {"damaged_truncated.xls", "truncated inside sector"},
      {"damaged_size_beyond_chain.xls", "is larger than its chain"},
      {"damaged_difat_loop.xls.gz", "DIFAT chain loops"},
      {"damaged_short_header.xls", "shorter than its header"},
      {"damaged_sector_shift.xls", "sector shift 30"},
      {"damaged_version.xls", "major version 9"},
      {"damaged_fat_count.xls", "2147483647 FAT sectors"},
      {"damaged_cutoff.xls", "mini stream cutoff 0"},
      {"damaged_name_length.xls", "has a name of 32767 bytes"},
      {"damaged_v4_size_wraps.xls", "stream \"Workbook\" of 18446744073709551615 bytes is larger than the file"},
      {"damaged_v4_mini_stream_wraps.xls", "mini stream size 18446744073709551615 is beyond the end"},
  };
  testsupport::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = FixtureFile(dir, c.file);
    // Opening and reading run in one action, so an exception from either ends up in the message.
    const std::string message = ErrorOf([&] {
      TXLSStream s;
      s.OpenRead(path);
      ReadRecords(s);
    });
    // rfind with position 0 tests for a prefix. The prefix shows that the damage was noticed by
    // the container layer, and the text in the table shows which of its checks noticed it.
    EXPECT_EQ(message.rfind("Damaged compound file: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.found), std::string::npos) << message;
    // The same from memory.
    std::istringstream source(FixtureBytes(c.file));
    TXLSStream m;
    m.SourceData = &source;
    // Only the opening runs here, yet the message has to be the same. Damage must therefore be
    // reported by OpenRead itself and not first by a later read.
    EXPECT_EQ(ErrorOf([&] { m.OpenRead(""); }), message);
  }
}

// ---------------------------------------------------------------- opening

TEST(XLSStream, StreamNamesDecideTheVersion) {
  struct Case {
    const char* file;
    TExcelVersion version;
    uint16_t bofVersion;  // the first BOF's version word
    const char* error;
  } cases[] = {
      {"wb_v3.xls", xvExcel97, 0x0600, ""},
      {"book_biff5.xls", xvExcel50, 0x0500, ""},
      {"both_names.xls", xvExcel97, 0x0600, ""},
      {"lower_case.xls", xvExcel97, 0x0600, ""},
      {"with_summary.xls", xvExcel97, 0x0600, ""},
      {"xlwt_plain.xls", xvExcel97, 0x0600, ""},
      {"no_workbook.doc", xvNone, 0, "The file is not an Excel workbook"},
      {"encrypted_package.xlsx", xvNone, 0, "Password-protected XLSX workbooks are not supported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TXLSStream s;
    // A case with an error text expects OpenRead to throw, so the checks on version and position
    // below do not apply to it.
    if (*c.error) {
      EXPECT_EQ(ErrorOf([&] { s.OpenRead(FixturePath(c.file)); }), c.error);
      continue;
    }
    EXPECT_EQ(s.OpenRead(FixturePath(c.file)), c.version);
    EXPECT_EQ(s.OpenedVersion, c.version);
    // OpenRead has already taken the 4 header bytes of the first BOF, so the caller goes straight
    // on with ReadBOF. Reading a header at this point would take BOF data for one.
    EXPECT_EQ(s.Position(), 4);
    uint8_t bof[4];
    ASSERT_EQ(s.ReadBOF(bof, 4), 4u);
    // Words are stored low byte first: the bytes 00 06 make 0x0600, the version of Excel 97. The
    // second word, 0x0005, says that the substream holds the workbook globals.
    EXPECT_EQ(bof[0] | bof[1] << 8, c.bofVersion);
    EXPECT_EQ(bof[2] | bof[3] << 8, 0x0005);
    const auto records = ReadRecords(s);
    EXPECT_EQ(records.front().Id, 0x0809);
    // The globals and the sheet each end with EOF; xlwt pads its stream
    // with zero bytes after the last one.
    EXPECT_EQ(std::count_if(records.begin(), records.end(), [](const TRecord& r) { return r.Id == 0x000A; }), 2);
  }
}

TEST(XLSStream, MemorySourceReadsLikeTheFile) {
  for (const char* name : {"wb_v3.xls", "wb_v4_mini.xls", "rc4.xls"}) {
    SCOPED_TRACE(name);
    TXLSStream fromFile;
    const TExcelVersion version = fromFile.OpenRead(FixturePath(name));
    const auto expected = ReadRecords(fromFile);
    // The caller's stream is read from its position and left at 0.
    std::istringstream source("junk" + FixtureBytes(name));
    // The four bytes of "junk" stand before the workbook, so a reader that began at the source's
    // own start would not find a compound file.
    source.seekg(4);
    TXLSStream fromMemory;
    // SourceData is a plain pointer to a local stream, which therefore has to outlive its use by
    // the reader. Once it is set, the name given to OpenRead is not opened; "ignored.xls" need not
    // exist.
    fromMemory.SourceData = &source;
    EXPECT_EQ(fromMemory.OpenRead("ignored.xls"), version);
    // Positions count within the workbook stream, so the result is 4 as for a file, whatever the
    // source's starting point was.
    EXPECT_EQ(fromMemory.Position(), 4);
    EXPECT_EQ(source.tellg(), 0);
    EXPECT_EQ(ReadRecords(fromMemory), expected);
    EXPECT_EQ(fromMemory.StreamSize, fromFile.StreamSize);
    // A stream of another kind (copied as it is read).
    std::ifstream file(FixturePath(name), std::ios::binary);
    TXLSStream fromStream;
    fromStream.SourceData = &file;
    EXPECT_EQ(fromStream.OpenRead("ignored.xls"), version);
    EXPECT_EQ(ReadRecords(fromStream), expected);
  }
}

TEST(XLSStream, ReadsAcrossScatteredSectors) {
  // The workbook's sectors alternate with another stream's; reads of any
  // length at any offset give the stream's bytes.
  const std::string bytes = FixtureBytes("fragmented.xls");
  TCompoundFile file(bytes);
  const std::string stream = file.ReadStream(file.FindStream("Workbook"));
  const std::string reference = FixtureBytes("wb_v3.xls");
  TCompoundFile contiguous(reference);
  // The scattered workbook must first prove equal to the contiguous one. Otherwise the comparisons
  // below would only show that two readers make the same mistake.
  ASSERT_EQ(stream, contiguous.ReadStream(contiguous.FindStream("Workbook")));
  TXLSStream s;
  EXPECT_EQ(s.OpenRead(FixturePath("fragmented.xls")), xvExcel97);
  const int64_t size = static_cast<int64_t>(stream.size());
  // The offsets lie on and next to the edges of 512-byte sectors: 13 bytes from 511 take one byte
  // from the first sector and 12 from the next. The longer counts cross several sectors, and size
  // - 10 runs past the end.
  for (int64_t offset : {int64_t{0}, int64_t{500}, int64_t{511}, int64_t{512}, int64_t{1023}, int64_t{4000}, size - 10}) {
    for (uint32_t count : {1u, 13u, 600u, 2000u}) {
      SCOPED_TRACE(std::to_string(offset) + "+" + std::to_string(count));
      EXPECT_EQ(s.Seek(static_cast<int32_t>(offset), 0), offset);
      std::string back(count, '\0');
      // Read returns how many bytes it could give. At size - 10 a request for 600 yields 10, and
      // substr shortens the expected text in the same way.
      const uint32_t n = s.Read(back.data(), count);
      back.resize(n);
      EXPECT_EQ(back, stream.substr(static_cast<size_t>(offset), count));
    }
  }
  TXLSStream sequential;
  sequential.OpenRead(FixturePath("wb_v3.xls"));
  EXPECT_EQ(ReadRecords(s), ReadRecords(sequential));
}

// A file without a compound container is judged by its first word. An unknown one gives xvNone and
// no exception, and the stream then covers the whole file. The position is 0 here, not 4, so the
// caller still has to read the first header.
TEST(XLSStream, PlainFilesByTheirFirstWord) {
  struct Case {
    const char* file;
    TExcelVersion version;
  } cases[] = {
      {"plain_biff2.xls", xvExcel21}, {"plain_biff3.xls", xvExcel30}, {"plain_biff4.xls", xvExcel40},
      {"plain_biff8.bin", xvNone},    {"short.xls", xvNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TXLSStream s;
    EXPECT_EQ(s.OpenRead(FixturePath(c.file)), c.version);
    EXPECT_EQ(s.Position(), 0);
    EXPECT_EQ(s.StreamSize, testsupport::ReadFile(FixturePath(c.file)).size());
  }
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "empty.xls", "");
  TXLSStream s;
  EXPECT_EQ(s.OpenRead((dir / "empty.xls").string()), xvNone);
  TBIFFHeader h;
  // At the end of the data ReadHeader returns 0 and PeekRecId gives 0, so neither needs a test for
  // an empty stream beforehand.
  EXPECT_EQ(s.ReadHeader(h), 0u);
  EXPECT_EQ(s.PeekRecId(), 0);
  const std::string missing = (dir / "missing.xls").string();
  // Only the start of the message is compared; what follows the file name is left open.
  EXPECT_EQ(ErrorOf([&] { s.OpenRead(missing); }).rfind("Cannot open file \"" + missing + "\"", 0), 0u);
}

TEST(XLSStream, PeekSeekAndStrings) {
  TXLSStream s;
  s.OpenWrite();
  // The length covers both strings: a flag byte and 3 narrow characters, then a flag byte and 3
  // wide ones, 1 + 3 + 1 + 6 = 11.
  s.WriteHeader(0x0204, 11);
  s.WriteByte(0);
  s.WriteByteString("abc");
  s.WriteByte(1);
  s.WriteWord(0x00E9);
  s.WriteWord(0x0434);
  s.WriteWord(0x4E2D);
  EXPECT_EQ(s.Seek(0, 0), 0);
  EXPECT_EQ(s.PeekRecId(), 0x0204);
  EXPECT_EQ(s.PeekRecSize(), 11);
  EXPECT_EQ(s.Position(), 0);
  // Origin 1 counts from the current position. Peeking did not move the stream, so 4 more bytes
  // lead just past the header.
  EXPECT_EQ(s.Seek(4, 1), 4);
  std::string text;
  // ReadString takes a count of characters but returns the bytes it used, flag included: 1 + 3 = 4
  // for the narrow text and 1 + 3 * 2 = 7 for the wide one.
  EXPECT_EQ(s.ReadString(3, text), 4u);
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(s.ReadString(3, text), 7u);
  EXPECT_EQ(text, "\u00e9\u0434\u4e2d");
  EXPECT_EQ(s.PeekRecId(), 0);  // fewer than 4 bytes left
  EXPECT_EQ(s.PeekRecSize(), 0);
  // Origin 2 counts from the end: the stream has 4 + 11 = 15 bytes, so -5 leads to 10.
  EXPECT_EQ(s.Seek(-5, 2), 10);
  EXPECT_EQ(s.Seek(3, 7), 0);  // an unknown origin does nothing
  EXPECT_EQ(s.Position(), 10);
  // A seek to before the start stops at 0 and does not fail.
  EXPECT_EQ(s.Seek(-100, 1), 0);
}

// ---------------------------------------------------------------- continued reads

TEST(XLSStream, ContinuedReads) {
  std::string data(8224 + 3000, '\0');
  // i * 7 alone repeats every 256 bytes; adding i / 256 changes the pattern from block to block,
  // so data shifted by a whole block would not compare equal.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 256);
  // A record split over CONTINUE reads whole.
  {
    TXLSStream s;
    s.OpenWrite();
    s.WriteRecord(0x00EB, data.data(), static_cast<uint32_t>(data.size()));
    s.WriteRecord(0x000A, nullptr, 0);
    s.Seek(0, 0);
    TBIFFHeader h;
    s.ReadHeader(h);
    // The header tells only of the first part. The other 3000 bytes follow in a CONTINUE record,
    // and a caller who trusted this length would miss them.
    EXPECT_EQ(h.Length, 8224);
    s.BeginContinueRead();
    // Continued reads cannot be nested; each one has to be closed with EndContinueRead before the
    // next begins.
    EXPECT_EQ(ErrorOf([&] { s.BeginContinueRead(); }), "CONTINUE read active");
    std::string back(data.size(), '\0');
    EXPECT_EQ(s.Read(back.data(), static_cast<uint32_t>(back.size())), data.size());
    s.EndContinueRead();
    EXPECT_EQ(back, data);
    // After the continued read the stream stands at the header of the following record, so
    // ordinary record reading can go on.
    EXPECT_EQ(s.PeekRecId(), 0x000A);
  }
  // The record after a full one is no continuation.
  {
    TXLSStream s;
    s.OpenWrite();
    s.WriteRecord(0x00EB, data.data(), 8224);
    s.WriteRecord(0x0203, data.data(), 20);
    s.Seek(4, 0);
    s.BeginContinueRead();
    std::string back(8300, '\0');
    // The request is 76 bytes longer than the record. The next header has id 0x0203, which is no
    // continuation, so the read must raise an error and not hand out that record's data.
    EXPECT_EQ(ErrorOf([&] { s.Read(back.data(), 8300); }), "CONTINUE record is missing");
  }
  // An HFPICTURE continuation opens with 14 bytes that are not data; the
  // other continuation ids carry data from their first byte.
  for (uint16_t id : {0x0866, 0x1066, 0x00EB, 0x003C}) {
    SCOPED_TRACE(id);
    const uint32_t skip = id == 0x0866 ? 14 : 0;
    TXLSStream s;
    s.OpenWrite();
    s.WriteRecord(0x0866, data.data(), 8224);
    // The 14 bytes count towards the record's length, which is 114 for the 0x0866 case and 100 for
    // the others.
    s.WriteHeader(id, static_cast<uint16_t>(skip + 100));
    // The filler is a run of 'H', so it would turn up in the compared text if the reader did not
    // skip it, and data would be missing if it skipped bytes under another id.
    s.Write(std::string(skip, 'H').data(), skip);
    s.Write(data.data() + 8224, 100);
    s.Seek(4, 0);
    s.BeginContinueRead();
    std::string back(8324, '\0');
    EXPECT_EQ(s.Read(back.data(), 8324), 8324u);
    EXPECT_EQ(back, data.substr(0, 8324));
  }
}

// ---------------------------------------------------------------- writing

TEST(XLSStream, WrittenRecordsReadBackWhole) {
  // The sizes lie around the limit of 8224: empty, tiny, exactly full, one byte over, and several
  // records long.
  for (uint32_t size : {0u, 1u, 8224u, 8225u, 30000u}) {
    SCOPED_TRACE(size);
    std::string data(size, '\0');
    for (uint32_t i = 0; i < size; ++i) data[i] = static_cast<char>(i % 251);
    TXLSStream s;
    EXPECT_EQ(s.OpenWrite(), xvExcel97);
    s.WriteRecord(0x00EC, data.data(), size);
    s.WriteRecord(0x000A, nullptr, 0);
    // Headers: the record, then CONTINUE records of at most 8224 bytes.
    const std::string& raw = s.WrittenData();
    // A full record needs no CONTINUE, which is why the formula uses size - 1. For 30000 bytes
    // 29999 / 8224 = 3 continuations, so there are 4 headers and 30000 + 16 bytes; the last 4 are
    // the header of the empty closing record.
    EXPECT_EQ(raw.size(), size + 4 * (1 + (size > 8224 ? (size - 1) / 8224 : 0)) + 4);
    s.Seek(0, 0);
    TBIFFHeader h;
    ASSERT_EQ(s.ReadHeader(h), 4u);
    EXPECT_EQ(h.RecID, 0x00EC);
    EXPECT_EQ(h.Length, std::min(size, 8224u));
    s.BeginContinueRead();
    std::string back(size, '\0');
    EXPECT_EQ(s.Read(back.data(), size), size);
    s.EndContinueRead();
    EXPECT_EQ(back, data);
    ASSERT_EQ(s.ReadHeader(h), 4u);
    EXPECT_EQ(h.RecID, 0x000A);
  }
}

TEST(XLSStream, AutomaticContinueAtTheRecordSize) {
  // Small record size: the layout of headers.
  {
    TXLSStream s;
    s.OpenWrite();
    s.SetRecordSize(100);
    // The length is passed as 0 and filled in later: once SetRecordSize is in force, the stream
    // counts what is written, and opens a CONTINUE record whenever 100 bytes are full.
    s.WriteHeader(0x00EB, 0);
    s.WriteByteString(std::string(350, 'x'));
    s.WriteHeader(0x000A, 0);
    // The last record's length is settled only by the flush, so it has to come before anything is
    // read back.
    s.FlushRecord();
    std::vector<std::pair<uint16_t, uint16_t>> headers;
    s.Seek(0, 0);
    TBIFFHeader h;
    while (s.ReadHeader(h) == 4) {
      headers.emplace_back(h.RecID, h.Length);
      // Skipping the data by the stored length works only when every header holds its true length,
      // so one wrong value would derail all that follow.
      s.Seek(h.Length, 1);
    }
    const std::vector<std::pair<uint16_t, uint16_t>> expected = {
        {0x00EB, 100}, {0x003C, 100}, {0x003C, 100}, {0x003C, 50}, {0x000A, 0}};
    EXPECT_EQ(headers, expected);
  }
  // At 8224, words, dwords and byte strings read back through a continued read.
  TXLSStream s;
  s.OpenWrite();
  s.SetRecordSize(8224);
  s.WriteHeader(0x00EB, 0);
  std::string expected;
  // Each round writes 2 + 4 + 1 + 3 = 10 bytes, and 8224 is no multiple of 10. The first record
  // therefore ends 4 bytes into round 822, in the middle of its dword, and the two halves have to
  // join up again on reading.
  for (uint32_t i = 0; i < 3000; ++i) {
    s.WriteWord(static_cast<uint16_t>(i));
    s.WriteDWord(0xA0B0C0D0u + i);
    s.WriteByte(static_cast<uint8_t>(i));
    s.WriteByteString("str");
    // The expected text is built byte by byte, low byte first, so it does not depend on the byte
    // order of the machine running the test.
    expected += std::string{static_cast<char>(i), static_cast<char>(i >> 8)};
    const uint32_t d = 0xA0B0C0D0u + i;
    expected += std::string{static_cast<char>(d), static_cast<char>(d >> 8), static_cast<char>(d >> 16),
                            static_cast<char>(d >> 24)};
    expected += static_cast<char>(i);
    expected += "str";
  }
  s.FlushRecord();
  s.Seek(0, 0);
  TBIFFHeader h;
  s.ReadHeader(h);
  EXPECT_EQ(h.Length, 8224);
  s.BeginContinueRead();
  std::string back(expected.size(), '\0');
  EXPECT_EQ(s.Read(back.data(), static_cast<uint32_t>(back.size())), expected.size());
  EXPECT_EQ(back, expected);
  // Ending exactly at the end of the written data shows that no stray header or padding follows.
  EXPECT_EQ(s.Position(), static_cast<int64_t>(s.WrittenData().size()));
}

// ---------------------------------------------------------------- RC4 workbooks

TEST(XLSStream, PasswordCheck) {
  TXLSStream probe;
  probe.OpenRead(FixturePath("rc4.xls"));
  const auto records = ReadRecords(probe);
  // FILEPASS comes directly after the first BOF, hence index 1. ASSERT stops the test here, since
  // the data taken from it below would mean nothing.
  ASSERT_EQ(records[1].Id, 0x002F);
  const std::string filepass = records[1].Data;
  // The data is 6 bytes of header followed by 16 each of salt, verifier and verifier hash: 6 + 48
  // = 54. The flipped bytes in the table follow this layout, one in each part, and 38 + 15 = 53 is
  // the very last byte.
  ASSERT_EQ(filepass.size(), 54u);
  struct Case {
    const char* what;
    size_t flip;  // byte to alter, or npos
    const char* password;
    size_t size;
    bool ok;
  } cases[] = {
      {"default password", std::string::npos, "VelvetSweatshop", 54, true},
      {"other password", std::string::npos, "velvetsweatshop", 54, false},
      {"empty password", std::string::npos, "", 54, false},
      {"altered salt", 6 + 5, "VelvetSweatshop", 54, false},
      {"altered verifier", 22 + 3, "VelvetSweatshop", 54, false},
      {"altered verifier hash", 38 + 15, "VelvetSweatshop", 54, false},
      {"short data", std::string::npos, "VelvetSweatshop", 53, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string data = filepass;
    // One changed bit is enough: the key comes from password and salt, and the hash must match the
    // decrypted verifier, so damage to any of the three has to fail the check.
    if (c.flip != std::string::npos) data[c.flip] ^= 0x01;
    TXLSStream s;
    s.OpenRead(FixturePath("rc4.xls"));
    EXPECT_EQ(s.SetPassword(data.data(), c.size, c.password), c.ok);
    // A refused password must leave decryption off, as the stream would otherwise turn the data
    // into noise.
    EXPECT_EQ(s.Decrypting(), c.ok);
  }
}

TEST(XLSStream, EncryptedWorkbookReadsLikeItsPlainTwin) {
  TXLSStream plainStream, encStream;
  plainStream.OpenRead(FixturePath("rc4_plain.xls"));
  encStream.OpenRead(FixturePath("rc4.xls"));
  bool decrypted = false;
  auto plain = ReadRecords(plainStream);
  auto enc = ReadRecords(encStream, &decrypted);
  ASSERT_TRUE(decrypted);
  ASSERT_EQ(enc[1].Id, 0x002F);
  // The encrypted layout holds records whose data straddles 1024-byte block
  // boundaries and record headers that lie across one.
  int straddling = 0, headersAcross = 0;
  for (const auto& r : enc) {
    // end is one past the data, so the last byte is end - 1; comparing with end itself would
    // wrongly count a record that stops exactly on a block edge. A header at offset 1022 covers
    // bytes 1022 to 1025 and so lies across two blocks.
    const int64_t data = r.Offset + 4, end = data + static_cast<int64_t>(r.Data.size());
    if (r.Data.size() > 0 && data / 1024 != (end - 1) / 1024) ++straddling;
    if (r.Offset / 1024 != (r.Offset + 3) / 1024) ++headersAcross;
  }
  // These two counts check the fixture, not the reader. Without such records the comparison below
  // would pass even if the change of key between blocks were wrong.
  EXPECT_GE(straddling, 5);
  EXPECT_GE(headersAcross, 3);
  // The plain twin has no FILEPASS record; with it removed, equal indexes mean equal records.
  enc.erase(enc.begin() + 1);
  ASSERT_EQ(enc.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(enc[i].Id, plain[i].Id);
    // Left clear by the writer, decrypted by the reader: INTERFACEHDR data
    // and the stream position of BOUNDSHEET. Nothing reads them.
    if (plain[i].Id == 0x00E1) continue;
    if (plain[i].Id == 0x0085) {
      // The first 4 bytes are the stream position; the rest of the record is encrypted as usual
      // and has to match.
      EXPECT_EQ(enc[i].Data.substr(4), plain[i].Data.substr(4));
      continue;
    }
    EXPECT_EQ(enc[i].Data, plain[i].Data);
  }
}

TEST(XLSStream, DecryptionFollowsSeeksAndPartialReads) {
  // Reading the data of every record in two pieces, and going back to read
  // a record again, gives the same bytes as one sequential pass.
  TXLSStream s;
  s.OpenRead(FixturePath("rc4.xls"));
  bool decrypted = false;
  const auto whole = ReadRecords(s, &decrypted);
  ASSERT_TRUE(decrypted);
  // Going from the last record to the first makes each seek a backward one, so a keystream that
  // can only run forward would fail. The loop ends with index 2 and leaves out BOF and FILEPASS.
  for (size_t i = whole.size(); i-- > 2;) {
    const auto& r = whole[i];
    if ((r.Id & 0xFF) == 0x09 || r.Id == 0x00E1 || r.Id == 0x0085) continue;
    s.Seek(static_cast<int32_t>(r.Offset), 0);
    TBIFFHeader h;
    s.ReadHeader(h);
    std::string back(h.Length, '\0');
    // The cut at one third makes the second read start in the middle of a record, where the
    // keystream must go on from the right byte. For records shorter than 3 bytes the first read is
    // empty.
    const uint32_t first = h.Length / 3;
    s.Read(back.data(), first);
    s.Read(back.data() + first, h.Length - first);
    EXPECT_EQ(back, r.Data) << "record " << i;
  }
}

TEST(XLSStream, LargeEncryptedStreamReadsLikeItsPlainTwin) {
  // A stream of some MB, read front to back (its keystreams made ahead of
  // the reading), then record by record from the end back and in jumps
  // forward, as a reader that seeks would.
  testsupport::TempDir dir;
  const std::string script = (testsupport::SourceDir() / "bench/biff_load_gen.py").string();
  const std::string command = "python3 '" + script + "' '" + dir.path().string() + "' 1000";
  // The two workbooks are generated while the test runs, so python3 has to be on the path. If the
  // script fails there is nothing to open, and the test stops here.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  TXLSStream plainStream, encStream;
  plainStream.OpenRead((dir / "biff_bench_plain.xls").string());
  encStream.OpenRead((dir / "biff_bench_rc4.xls").string());
  // Guards the size of the generated data: a small stream would not exercise the keystreams that
  // are made ahead.
  ASSERT_GT(encStream.StreamSize, 3'000'000u);
  bool decrypted = false;
  const auto plain = ReadRecords(plainStream);
  auto enc = ReadRecords(encStream, &decrypted);
  ASSERT_TRUE(decrypted);
  ASSERT_EQ(enc[1].Id, 0x002F);
  enc.erase(enc.begin() + 1);
  ASSERT_EQ(enc.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    if (plain[i].Id == 0x00E1 || plain[i].Id == 0x0085) continue;  // left clear by the writer
    ASSERT_EQ(enc[i], plain[i]) << "record " << i;
  }
  // Reads one record at its place in the encrypted stream and compares it with the plain data. The
  // offset must come from enc, because the plain stream lacks FILEPASS and its records stand
  // elsewhere.
  auto readAgain = [&](size_t i) {
    if (plain[i].Id == 0x00E1 || plain[i].Id == 0x0085) return;
    encStream.Seek(static_cast<int32_t>(enc[i].Offset), 0);
    TBIFFHeader h;
    encStream.ReadHeader(h);
    std::string data(h.Length, '\0');
    encStream.Read(data.data(), h.Length);
    EXPECT_EQ(data, plain[i].Data) << "record " << i;
  };
  for (size_t i = plain.size(); i-- > 2;)
    if (i % 97 == 0) readAgain(i);
  // The steps grow with the index (2, 3, 5, 7, 10, 14 and so on), so the jumps go from
  // neighbouring records to ones far ahead.
  for (size_t i = 2; i < plain.size(); i += 1 + i / 3) readAgain(i);
}

// ---------------------------------------------------------------- the toolkit

TEST(FixtureToolkit, ReproducesTheCommittedFiles) {
  // The script compares what it would write with the files in the
  // repository (without python3-xlwt it leaves the xlwt fixture out).
  const std::string script = (testsupport::SourceDir() / "tests/excel/fixtures/make_xls_fixtures.py").string();
  // The script reports a difference through its exit status, which system() passes on as a
  // non-zero result. A fixture changed by hand, or a script changed without writing its files
  // anew, fails here.
  const std::string command = "python3 '" + script + "' --check";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// ---------------------------------------------------------------- fuzz findings

TEST(FuzzFindings, EmptyReadsIntoNoBuffer) {
  // An empty record's buffer may be null: nothing is copied, on every kind
  // of stream.
  for (const char* name : {"wb_v3.xls", "wb_v3_mini.xls", "plain_biff4.xls"}) {
    // The three files stand for a stream in ordinary sectors, one in the mini stream and a plain
    // file without a container. Copying with a null pointer is undefined in C++ even for zero
    // bytes, so each path has to return before it copies.
    SCOPED_TRACE(name);
    TXLSStream s;
    s.OpenRead(FixturePath(name));
    EXPECT_EQ(s.Read(nullptr, 0), 0u);
    EXPECT_EQ(s.ReadBOF(nullptr, 0), 0u);
  }
  TXLSStream w;
  w.OpenWrite();
  w.Write(nullptr, 0);
  w.WriteRecord(0x000A, nullptr, 0);
  // The expected header is the id 0x000A and the length 0, both low byte first. The explicit
  // length 4 keeps the zero bytes in the string.
  EXPECT_EQ(w.WrittenData(), std::string("\x0A\x00\x00\x00", 4));
}

TEST(FuzzFindings, ReplayWithoutFault) {
  // Inputs the compound-file fuzz target once failed on, kept among its
  // seeds as finding-*; read as the target reads them.
  const auto dir = testsupport::SourceDir() / "tests/fuzz/corpus/compound_file";
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().rfind("finding-", 0) != 0) continue;
    SCOPED_TRACE(entry.path().filename().string());
    // There is no result to compare: a seed passes when the reader comes back without crashing or
    // letting an exception out.
    ReadCompoundFileBytes(testsupport::ReadFile(entry.path()));
    ++replayed;
  }
  // Without this the test would also pass if the seeds were moved or renamed and the loop replayed
  // nothing.
  EXPECT_GT(replayed, 0);
}
