// Throughput of the XLS workbook stream: a generated compound file (version 3,
// 512-byte sectors, DIFAT sectors) whose "Workbook" stream holds about 100 MB
// of BIFF8 cell records is read record by record through TXLSStream, plain
// and RC4-encrypted with the default password. As the reference, the same
// files are read with plain buffered reads (fread of 64 KiB blocks). Each
// figure is the best of a few runs over a warm file.
//
// Usage: xls_stream_bench [size in MiB] [folder]   (default 100 MiB in /tmp)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "core/UCrypto.h"
#include "excel/xls/URC4.h"
#include "excel/xls/XLSStream5.h"

namespace {

// Low byte first on every host, so 0x0809 goes out as 09 08. Put32 keeps the same order by sending
// its lower half first.
void Put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v));
  out.push_back(static_cast<char>(v >> 8));
}

void Put32(std::string& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v));
  Put16(out, static_cast<uint16_t>(v >> 16));
}

// The length field has 16 bits, so data must stay below 64 KiB. Encrypt and the reader step from
// record to record by this length.
void Record(std::string& out, uint16_t id, std::string_view data) {
  Put16(out, id);
  Put16(out, static_cast<uint16_t>(data.size()));
  out.append(data);
}

std::string Bof(uint16_t kind) {
  std::string d;
  Put16(d, 0x0600);
  Put16(d, kind);
  Put16(d, 0x0DBB);
  Put16(d, 0x07CC);
  Put32(d, 0x000100C1);
  Put32(d, 6);
  return d;
}

// A BIFF8 workbook stream of about `bytes`: globals, then one sheet of
// NUMBER, LABELSST and RK cells and now and then a longer LABEL.
std::string WorkbookStream(size_t bytes, const std::string& filepass) {
  std::string s;
  Record(s, 0x0809, Bof(5));
  // FILEPASS directly follows the first BOF, so everything after that pair can be encrypted. An
  // empty filepass gives the plain workbook.
  if (!filepass.empty()) Record(s, 0x002F, filepass);
  std::string codepage;
  Put16(codepage, 1200);
  Record(s, 0x0042, codepage);
  Record(s, 0x000A, "");
  Record(s, 0x0809, Bof(0x10));
  std::string cell;
  uint32_t row = 0;
  // The size is tested between rows only, so the stream ends up to one row of eight cells, plus
  // the closing EOF, above the requested bytes.
  while (s.size() < bytes) {
    for (uint16_t col = 0; col < 8; ++col) {
      cell.clear();
      // The cell keeps the low 16 bits of the row, so row 65,536 is written as 0 again, while row
      // itself counts on and keeps the values changing.
      Put16(cell, static_cast<uint16_t>(row));
      Put16(cell, col);
      Put16(cell, 15);
      switch (col % 4) {
        case 0: {
          const double v = row * 0.25 + col;
          cell.append(reinterpret_cast<const char*>(&v), 8);
          Record(s, 0x0203, cell);
          break;
        }
        case 1:
          Put32(cell, row % 5000);
          Record(s, 0x00FD, cell);
          break;
        case 2:
          // An RK number keeps flags in its two low bits, where 2 marks an integer held in the
          // upper 30. Row 3 gives 3 * 4 + 2 = 14.
          Put32(cell, (row << 2) | 2);
          Record(s, 0x027E, cell);
          break;
        default: {
          const std::string text = "cell text " + std::to_string(row * 8 + col);
          Put16(cell, static_cast<uint16_t>(text.size()));
          // The zero flag byte says the characters are stored in one byte each, which is why the
          // plain ASCII text can be appended as it is.
          cell.push_back(0);
          cell.append(text);
          Record(s, 0x0204, cell);
        }
      }
    }
    ++row;
  }
  Record(s, 0x000A, "");
  return s;
}

// RC4 with the default password, as MS-XLS defines it: record data after
// FILEPASS, each byte with the keystream of its stream offset.
std::string FilePass(const std::string& salt, std::string& h1) {
  std::string utf16;
  for (char c : std::string("VelvetSweatshop")) {
    utf16.push_back(c);
    utf16.push_back(0);
  }
  const std::string h0 = MD5(utf16);
  std::string buf;
  // Sixteen rounds of 5 hash bytes and the 16-byte salt make 336 bytes of input. The digest goes
  // back through h1, because Encrypt derives its block keys from it.
  for (int i = 0; i < 16; ++i) buf += h0.substr(0, 5) + salt;
  h1 = MD5(buf);
  // The four zero bytes are block number 0, so this is the same key Encrypt builds for the first
  // 1024 bytes.
  std::string keyInput = h1.substr(0, 5) + std::string(4, '\0');
  const std::string key = MD5(keyInput);
  TRC4 rc4(key.data(), key.size());
  std::string verifier(16, '\0');
  for (int i = 0; i < 16; ++i) verifier[i] = static_cast<char>(0x40 + i);
  std::string both = verifier + MD5(verifier);
  // Verifier and digest are encrypted in one pass, so the digest uses keystream bytes 16 to 31. A
  // second TRC4 with the same key would start again at byte 0.
  rc4.Apply(both.data(), both.size());
  std::string fp;
  Put16(fp, 1);
  Put16(fp, 1);
  Put16(fp, 1);
  return fp + salt + both;
}

void Encrypt(std::string& s, const std::string& h1) {
  size_t pos = 0;
  bool after = false;
  // No block has number -1, so the first call to crypt sets a key.
  int64_t keyBlock = -1;
  TRC4 rc4;
  uint64_t keyPos = 0;
  auto crypt = [&](size_t start, size_t count) {
    while (count > 0) {
      const uint64_t block = start / 1024;
      if (static_cast<int64_t>(block) != keyBlock || start < keyPos) {
        std::string in = h1.substr(0, 5);
        for (int i = 0; i < 4; ++i) in.push_back(static_cast<char>(block >> (8 * i)));
        const std::string key = MD5(in);
        rc4.SetKey(key.data(), key.size());
        keyBlock = static_cast<int64_t>(block);
        keyPos = block * 1024;
      }
      // Keystream is spent on bytes that stay in clear too, such as record headers. If data starts
      // at 1030 in a new block, keyPos is 1024 and 6 bytes are skipped.
      rc4.Skip(start - keyPos);
      // Stops at the block border, where the key changes: 10 bytes from offset 1020 are done as 4
      // with block 0 and 6 with block 1.
      const size_t take = std::min<size_t>(count, 1024 - start % 1024);
      rc4.Apply(&s[start], take);
      start += take;
      count -= take;
      keyPos = start;
    }
  };
  while (pos + 4 <= s.size()) {
    const uint16_t id = static_cast<uint8_t>(s[pos]) | static_cast<uint8_t>(s[pos + 1]) << 8;
    const uint16_t size = static_cast<uint8_t>(s[pos + 2]) | static_cast<uint8_t>(s[pos + 3]) << 8;
    if (id == 0x002F)
      after = true;
    else if (after && (id & 0xFF) != 0x09)
      crypt(pos + 4, size);
    pos += 4 + size;
  }
}

// A version 3 compound file holding one stream "Workbook".
std::string Compound(const std::string& stream) {
  const uint32_t S = 512, per = S / 4;
  const uint32_t dataSectors = static_cast<uint32_t>((stream.size() + S - 1) / S);
  const uint32_t nData = dataSectors + 1;  // + directory
  uint32_t f = 0, d = 0;
  // The FAT also has to cover its own sectors and the DIFAT's, so both counts are repeated until
  // they settle. With nData = 128, one FAT sector would leave 129 sectors to cover, so f becomes 2
  // and stays there.
  for (;;) {
    const uint32_t fn = (nData + f + d + per - 1) / per;
    // The header lists the first 109 FAT sectors. Each DIFAT sector lists 127 more and uses its
    // last slot as a link, so 236 FAT sectors need one and 237 need two.
    const uint32_t dn = fn > 109 ? (fn - 109 + per - 2) / (per - 1) : 0;
    if (fn == f && dn == d) break;
    f = fn;
    d = dn;
  }
  std::vector<uint32_t> fat(static_cast<size_t>(f) * per, 0xFFFFFFFF);
  for (uint32_t i = 0; i < dataSectors; ++i) fat[i] = i + 1 < dataSectors ? i + 1 : 0xFFFFFFFE;
  fat[dataSectors] = 0xFFFFFFFE;  // directory
  // Sector numbers follow the order in which the parts are appended below: stream, directory, FAT,
  // DIFAT. Moving one part means changing the numbers here and in the header.
  for (uint32_t i = 0; i < f; ++i) fat[nData + i] = 0xFFFFFFFD;
  for (uint32_t i = 0; i < d; ++i) fat[nData + f + i] = 0xFFFFFFFC;
  std::string out;
  out.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  out.append(16, '\0');
  Put16(out, 0x3E);
  Put16(out, 3);
  Put16(out, 0xFFFE);
  Put16(out, 9);
  Put16(out, 6);
  out.append(6, '\0');
  Put32(out, 0);
  Put32(out, f);
  Put32(out, dataSectors);
  Put32(out, 0);
  // Streams shorter than this cutoff belong in the mini stream, which is not built here, so the
  // workbook must hold at least 4096 bytes.
  Put32(out, 4096);
  Put32(out, 0xFFFFFFFE);
  Put32(out, 0);
  Put32(out, d ? nData + f : 0xFFFFFFFE);
  Put32(out, d);
  // These 109 slots take 436 bytes and complete the 76 before them to the 512-byte header. Sector
  // 0 starts right after it.
  for (uint32_t i = 0; i < 109; ++i) Put32(out, i < f ? nData + i : 0xFFFFFFFF);
  out.append(stream);
  // The outer remainder keeps a stream that already ends on a sector border from getting a whole
  // extra sector.
  out.append((S - stream.size() % S) % S, '\0');
  auto entry = [&](const std::u16string& name, uint8_t type, uint32_t child, uint32_t start, uint64_t size) {
    std::string e;
    for (char16_t c : name) Put16(e, c);
    e.append(64 - e.size(), '\0');
    // The name length is in bytes and includes the closing zero, so "Workbook" gives 18.
    Put16(e, static_cast<uint16_t>(name.empty() ? 0 : 2 * name.size() + 2));
    e.push_back(static_cast<char>(type));
    e.push_back(1);
    Put32(e, 0xFFFFFFFF);
    Put32(e, 0xFFFFFFFF);
    Put32(e, child);
    e.append(36, '\0');
    Put32(e, start);
    Put32(e, static_cast<uint32_t>(size));
    Put32(e, 0);
    return e;
  };
  // The root's child is entry 1, the workbook. Four entries of 128 bytes fill the single directory
  // sector, hence the two blank ones.
  out += entry(u"Root Entry", 5, 1, 0xFFFFFFFE, 0);
  out += entry(u"Workbook", 2, 0xFFFFFFFF, 0, stream.size());
  out += entry(u"", 0, 0xFFFFFFFF, 0, 0);
  out += entry(u"", 0, 0xFFFFFFFF, 0, 0);
  for (uint32_t i = 0; i < f; ++i)
    for (uint32_t k = 0; k < per; ++k) Put32(out, fat[static_cast<size_t>(i) * per + k]);
  for (uint32_t i = 0; i < d; ++i) {
    for (uint32_t k = 0; k + 1 < per; ++k) {
      // For i = 1 and k = 0 this gives 236, the first FAT sector that the header and the first
      // DIFAT sector leave over.
      const uint32_t n = 109 + i * (per - 1) + k;
      Put32(out, n < f ? nData + n : 0xFFFFFFFF);
    }
    Put32(out, i + 1 < d ? nData + f + i + 1 : 0xFFFFFFFE);
  }
  return out;
}

void WriteAll(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fclose(file);
}

// Records stays 0 for the buffered reads, and Report then leaves the record count out.
struct TRun {
  double Seconds = 0;
  double Cpu = 0;
  uint64_t Bytes = 0;
  uint64_t Records = 0;
};

TRun ReadThroughStream(const std::string& path) {
  TRun run;
  // Both clocks start before the file is opened, so the cost of opening counts in the result.
  const double start = benchsupport::Now(), cpu = benchsupport::CpuNow();
  TXLSStream s;
  s.OpenRead(path);
  s.Seek(0, 0);
  TBIFFHeader h;
  std::vector<uint8_t> buffer(8224);
  uint64_t check = 0;
  while (s.ReadHeader(h) == 4) {
    uint32_t n;
    if ((h.RecID & 0xFF) == 0x09) {
      n = s.ReadBOF(buffer.data(), h.Length);
    } else {
      n = s.Read(buffer.data(), h.Length);
      // The password must be set before the next record is read, since the data after FILEPASS is
      // encrypted.
      if (h.RecID == 0x002F && !s.SetPassword(buffer.data(), n, "VelvetSweatshop")) {
        std::fprintf(stderr, "password not accepted\n");
        std::exit(1);
      }
    }
    // An empty record, such as EOF, leaves old bytes in the buffer and is not added to the check.
    if (n) check += buffer[0];
    ++run.Records;
  }
  run.Seconds = benchsupport::Now() - start;
  run.Cpu = benchsupport::CpuNow() - cpu;
  run.Bytes = s.StreamSize;
  if (check == 0) std::fprintf(stderr, "(no data)\n");
  return run;
}

TRun ReadBuffered(const std::string& path) {
  TRun run;
  const double start = benchsupport::Now(), cpu = benchsupport::CpuNow();
  FILE* file = std::fopen(path.c_str(), "rb");
  std::vector<char> buffer(65536);
  uint64_t check = 0;
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
    run.Bytes += n;
    check += static_cast<uint8_t>(buffer[n - 1]);
  }
  std::fclose(file);
  run.Seconds = benchsupport::Now() - start;
  run.Cpu = benchsupport::CpuNow() - cpu;
  if (check == 0) std::fprintf(stderr, "(no data)\n");
  return run;
}

template <class F>
TRun Best(F f, int times) {
  TRun best;
  for (int i = 0; i < times; ++i) {
    const TRun r = f();
    if (i == 0 || r.Seconds < best.Seconds) {
      const double cpu = i == 0 ? r.Cpu : std::min(best.Cpu, r.Cpu);
      best = r;
      best.Cpu = cpu;
    } else {
      best.Cpu = std::min(best.Cpu, r.Cpu);
    }
  }
  return best;
}

void Report(const char* what, const TRun& r) {
  // Wall-clock and CPU-time rates: on a busy machine the CPU figure shows
  // what one core does.
  std::printf("%-44s %8.1f MB/s wall %8.1f MB/s cpu  (%.3f s, %.1f MB%s)\n", what, r.Bytes / 1e6 / r.Seconds,
              r.Cpu > 0 ? r.Bytes / 1e6 / r.Cpu : 0.0, r.Seconds, r.Bytes / 1e6,
              r.Records ? (", " + std::to_string(r.Records) + " records").c_str() : "");
}

}  // namespace

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
  const std::string folder = argc > 2 ? argv[2] : "/tmp";
  const std::string plainPath = folder + "/brindlecast_xls_stream_plain.xls";
  const std::string rc4Path = folder + "/brindlecast_xls_stream_rc4.xls";
  const std::string salt = "0123456789abcdef";
  std::string h1;
  const std::string filepass = FilePass(salt, h1);
  WriteAll(plainPath, Compound(WorkbookStream(mib << 20, "")));
  std::string encrypted = WorkbookStream(mib << 20, filepass);
  // Encryption has to come before Compound, because the keystream counts offsets from the start of
  // the workbook stream, not of the file.
  Encrypt(encrypted, h1);
  WriteAll(rc4Path, Compound(encrypted));
  encrypted.clear();

  // Warm both files, then take the best of three.
  ReadBuffered(plainPath);
  ReadBuffered(rc4Path);
  Report("TXLSStream, plain, record by record", Best([&] { return ReadThroughStream(plainPath); }, 3));
  Report("TXLSStream, RC4, record by record", Best([&] { return ReadThroughStream(rc4Path); }, 3));
  Report("reference: fread 64 KiB blocks, plain file", Best([&] { return ReadBuffered(plainPath); }, 3));
  Report("reference: fread 64 KiB blocks, RC4 file", Best([&] { return ReadBuffered(rc4Path); }, 3));
  std::remove(plainPath.c_str());
  std::remove(rc4Path.c_str());
  return 0;
}
