/*
 * Reads and writes ZIP packages held in a TStream by letting libzip call back into two sources.
 * Reading goes from OpenRead, which checks the directory and lists the names, to OpenFile, whose
 * stream inflates one entry and enforces its declared size. Writing goes from OpenWrite through
 * CreateFile and CloseFile, or AddFile, which append the entry's bytes to a temporary spool, to
 * Close, where libzip compresses the spooled ranges into the target stream. One entry can be
 * written at a time. The interface and its entry streams share a TState, whose Generation tells a
 * stream that its archive has closed.
 */
#include "XLSZipArchiveLibZip.h"

#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// Reads count bytes at position, fewer only at the end of the stream.
int64_t ReadAt(TStream& stream, int64_t position, void* buffer, int64_t count) {
  // The position is set anew for every call, because the caller's stream may have been moved since
  // the last one.
  stream.Seek(position, TSeekOrigin::soBeginning);
  int64_t done = 0;
  char* out = static_cast<char*>(buffer);
  while (done < count) {
    const int64_t n = stream.Read(out + done, count - done);
    // A zero or negative result ends the loop, so the caller sees a short count rather than an
    // error.
    if (n <= 0) break;
    done += n;
  }
  return done;
}

// Copies the text, since the string belongs to the error object and is lost with zip_error_fini.
std::string ZipErrorText(zip_error_t* error) { return zip_error_strerror(error); }

}  // namespace

// ---------------------------------------------------------------------------
// The state shared by the interface and its streams

struct TXLSZipArchiveIntfLibZip::TState {
  zip_t* Za = nullptr;
  int Mode = 0;  // 0 closed, 1 reading, 2 writing
  uint64_t Generation = 0;  // changes whenever the archive closes
  // Not owned. The caller must keep the stream alive until Close: libzip reads from it on demand
  // and writes to it only in zip_close.
  TStream* Stream = nullptr;
  // Reading: the stream as libzip's source; writing: where the archive goes.
  int64_t Position = 0;
  // The stream's size when writing began. Archive position 30 with a Base of 500 lands at stream
  // position 530.
  int64_t Base = 0;
  // The furthest position written, counted from Base; it stands in for the archive's size when
  // libzip seeks from the end.
  int64_t WriteEnd = 0;
  zip_error_t Error{};
  // Writing: the spool of entry bytes, the entry being written and the
  // furthest the archive may reach.
  FILE* Spool = nullptr;
  // Where the next entry's bytes will start in the spool.
  int64_t SpoolEnd = 0;
  // Not owned: the writer belongs to the caller or to AddEntry, and its destructor clears this
  // pointer.
  TStream* Active = nullptr;
  uint64_t DataEnd = 0;
  // Reading: bytes delivered against the inflate limit.
  uint64_t Inflated = 0;
  // The limit covers the whole archive since opening, and bytes read again after a backward seek
  // count again.
  uint64_t InflateLimit = 0;

  TState() { zip_error_init(&Error); }
  ~TState() {
    Discard();
    zip_error_fini(&Error);
  }
  // Ends the session without writing anything. zip_discard goes before fclose because pending
  // entries hold ranges that point at Spool. With nothing open it just resets the fields.
  void Discard() {
    if (Za) zip_discard(Za);
    Za = nullptr;
    if (Spool) fclose(Spool);
    Spool = nullptr;
    SpoolEnd = 0;
    Active = nullptr;
    Mode = 0;
    Stream = nullptr;
    DataEnd = 0;
    Inflated = 0;
    // A stream from before the close keeps the old number, so it is refused even if the same
    // object has opened another archive since.
    ++Generation;
  }
  // Reaching the limit is allowed. With a limit of 100, reads of 60 and 40 pass and one more byte
  // throws.
  void Deliver(uint64_t count) {
    Inflated += count;
    if (Inflated > InflateLimit)
      throw Exception("ZIP package exceeds the inflate limit of " + std::to_string(InflateLimit) + " bytes");
  }
};

namespace {

using TState = TXLSZipArchiveIntfLibZip::TState;

// libzip's source over the caller's stream: read when opening for reading,
// written by zip_close when writing.
zip_int64_t StreamSource(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<TState*>(user);
  // A C++ exception must not travel through libzip's C frames, so it becomes an error code here.
  try {
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        s->Position = 0;
        return 0;
      case ZIP_SOURCE_READ: {
        // When writing, the size is reported as 0, so libzip sees an empty archive whatever the
        // target stream already holds.
        const int64_t size = s->Mode == 1 ? s->Stream->GetSize() : 0;
        // A position at or past the end leaves nothing to read; max keeps the remainder from going
        // negative.
        const int64_t n = std::min<int64_t>(static_cast<int64_t>(len), std::max<int64_t>(0, size - s->Position));
        if (n <= 0) return 0;
        const int64_t got = ReadAt(*s->Stream, s->Position, data, n);
        s->Position += got;
        return got;
      }
      // The stream belongs to the caller, so nothing is released here, and writes have already
      // gone straight to it, so a commit has nothing left to do.
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_FREE:
      case ZIP_SOURCE_COMMIT_WRITE:
      case ZIP_SOURCE_ROLLBACK_WRITE:
      // libzip asks for removal when the archive ends up without entries; the stream then keeps
      // what it had.
      case ZIP_SOURCE_REMOVE:
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &s->Error);
        if (!st) return -1;
        zip_stat_init(st);
        st->size = static_cast<zip_uint64_t>(s->Mode == 1 ? s->Stream->GetSize() : 0);
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->Error, data, len);
      case ZIP_SOURCE_SEEK: {
        const int64_t size = s->Mode == 1 ? s->Stream->GetSize() : 0;
        // Works out the new position for any of the three origins and refuses one outside 0 to
        // size. From position 40 of 100, a move of -10 from the current place gives 30.
        const zip_int64_t at = zip_source_seek_compute_offset(static_cast<zip_uint64_t>(s->Position),
                                                              static_cast<zip_uint64_t>(size), data, len, &s->Error);
        if (at < 0) return -1;
        s->Position = at;
        return 0;
      }
      case ZIP_SOURCE_TELL:
        return s->Position;
      case ZIP_SOURCE_BEGIN_WRITE:
        s->Position = 0;
        s->WriteEnd = 0;
        return 0;
      case ZIP_SOURCE_WRITE:
        // Seeking before the write is needed because libzip goes back to complete headers it has
        // already written.
        s->Stream->Seek(s->Base + s->Position, TSeekOrigin::soBeginning);
        s->Stream->WriteBuffer(data, static_cast<int64_t>(len));
        s->Position += static_cast<int64_t>(len);
        // The maximum matters after such a step back: with 1000 bytes written, rewriting 12 bytes
        // at 14 leaves Position at 26 but WriteEnd at 1000.
        s->WriteEnd = std::max(s->WriteEnd, s->Position);
        return static_cast<zip_int64_t>(len);
      case ZIP_SOURCE_SEEK_WRITE: {
        // Offsets from the end count from WriteEnd and not from the stream's size, which includes
        // the bytes before Base.
        const zip_int64_t at = zip_source_seek_compute_offset(
            static_cast<zip_uint64_t>(s->Position), static_cast<zip_uint64_t>(s->WriteEnd), data, len, &s->Error);
        if (at < 0) return -1;
        s->Position = at;
        return 0;
      }
      case ZIP_SOURCE_TELL_WRITE:
        return s->Position;
      case ZIP_SOURCE_SUPPORTS:
        // libzip asks for this set first and uses it to decide whether the source can seek and be
        // written. A new case above must be listed here too; -1 ends the list.
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
            ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE,
            ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE,
            ZIP_SOURCE_REMOVE, -1);
      default:
        zip_error_set(&s->Error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  } catch (const std::exception&) {
    // The exception's own text stops here: libzip learns of a write error for a write and a read
    // error for any other command.
    zip_error_set(&s->Error, cmd == ZIP_SOURCE_WRITE ? ZIP_ER_WRITE : ZIP_ER_READ, EIO);
    return -1;
  }
}

// libzip's source over one entry's bytes in the spool file.
struct TSpoolRange {
  // Borrowed from TState, so the spool has to stay open until zip_close has read the range.
  FILE* Spool;
  int64_t Start;
  int64_t Size;
  int64_t Position = 0;
  zip_error_t Error{};
};

zip_int64_t SpoolSource(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* r = static_cast<TSpoolRange*>(user);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      r->Position = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // Stops at the end of this entry, as the next entry's bytes follow in the same file. With
      // Size 100 and Position 90, a request for 64 gives 10.
      const int64_t n = std::min<int64_t>(static_cast<int64_t>(len), r->Size - r->Position);
      if (n <= 0) return 0;
      // pread goes to the descriptor and does not see bytes still in the stdio buffer, which is
      // why Close flushes the spool before zip_close.
      const ssize_t got = pread(fileno(r->Spool), data, static_cast<size_t>(n), r->Start + r->Position);
      if (got < 0) {
        zip_error_set(&r->Error, ZIP_ER_READ, errno);
        return -1;
      }
      r->Position += got;
      return got;
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &r->Error);
      if (!st) return -1;
      zip_stat_init(st);
      st->size = static_cast<zip_uint64_t>(r->Size);
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&r->Error, data, len);
    // Once the source exists libzip owns the range, and this command is where it is deleted.
    case ZIP_SOURCE_FREE:
      zip_error_fini(&r->Error);
      delete r;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      // No seek commands: the range can only be read from front to back.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
    default:
      zip_error_set(&r->Error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// An entry being read.
class TLibZipEntryStream : public TStream {
 public:
  TLibZipEntryStream(std::shared_ptr<TState> state, zip_uint64_t index, std::string name)
      : FState(std::move(state)), FGeneration(FState->Generation), FIndex(index), FName(std::move(name)) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(FState->Za, FIndex, ZIP_FL_UNCHANGED, &st) < 0) RaiseDamaged(zip_strerror(FState->Za));
    // The valid bits say which fields libzip filled in; a field without its bit must not be relied
    // on.
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
      throw Exception("ZIP entry " + Quoted(FName) + " is encrypted");
    // 0xFFFFFFFF in a 32-bit size field is the mark for a ZIP64 size, so that value is refused
    // along with larger ones.
    if ((st.valid & ZIP_STAT_SIZE) && st.size >= 0xFFFFFFFFu) RaiseZip64();
    if ((st.valid & ZIP_STAT_COMP_SIZE) && st.comp_size >= 0xFFFFFFFFu) RaiseZip64();
    FSize = static_cast<int64_t>(st.size);
    // With another compression method the stream is still created and GetSize works, but Read and
    // Seek throw.
    FReadable = st.comp_method == ZIP_CM_STORE || st.comp_method == ZIP_CM_DEFLATE;
    // Opening the entry now makes an encrypted or damaged one fail in OpenFile rather than at the
    // first Read.
    if (FReadable) Restart();
  }
  ~TLibZipEntryStream() override {
    if (FFile) zip_fclose(FFile);
  }

  int64_t Read(void* buffer, int64_t count) override {
    CheckOpen();
    // An empty entry comes here on its first Read, so its CRC is checked as well.
    if (FOut >= FSize) {
      Finish();
      return 0;
    }
    if (count <= 0) return 0;
    // The declared size caps the request: with FSize 100 and FOut 90, a count of 64 asks libzip
    // for 10.
    const int64_t want = std::min(count, FSize - FOut);
    int64_t done = 0;
    char* out = static_cast<char*>(buffer);
    while (done < want) {
      const zip_int64_t n = zip_fread(FFile, out + done, static_cast<zip_uint64_t>(want - done));
      if (n < 0) RaiseDamaged(zip_file_strerror(FFile));
      if (n == 0) break;
      done += n;
    }
    // Missing data shows one call late. If 100 bytes are declared and 60 exist, a Read of 100
    // returns 60 and the next one throws.
    if (done == 0) throw Exception("ZIP entry " + Quoted(FName) + " is shorter than its declared size");
    FState->Deliver(static_cast<uint64_t>(done));
    FOut += done;
    // Checking in the same call covers a caller who reads exactly GetSize bytes and never asks for
    // more.
    if (FOut >= FSize) Finish();
    return done;
  }
  int64_t Write(const void*, int64_t) override { throw Exception("Not implemented, write"); }
  // An inflated entry has no random access. Going forward reads and drops bytes, going back
  // reopens the entry and reads from its start, so a backward seek can be costly. Skipped bytes
  // count against the inflate limit.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    CheckOpen();
    int64_t target = origin == TSeekOrigin::soBeginning ? offset
                     : origin == TSeekOrigin::soCurrent ? FOut + offset
                                                        : FSize + offset;
    // Targets outside the entry are moved to its nearest end and do not raise an error.
    target = std::clamp<int64_t>(target, 0, FSize);
    if (target == FOut) return target;
    if (target < FOut) Restart();
    // Skipping goes through Read in pieces, so all its checks apply; 20000 bytes take pieces of
    // 8192, 8192 and 3616.
    char skip[8192];
    while (FOut < target) Read(skip, std::min<int64_t>(sizeof skip, target - FOut));
    return target;
  }
  int64_t GetSize() override { return FSize; }

 private:
  void CheckOpen() {
    if (!FReadable) throw Exception("ZIP file is not open");
    // This has to come before any libzip call, because FFile and Za belong to an archive that may
    // be gone. FFile is also null after a failed Restart.
    if (FState->Generation != FGeneration || !FFile) throw Exception("ZIP archive is closed");
  }
  [[noreturn]] void RaiseDamaged(const char* reason) {
    throw Exception("ZIP entry " + Quoted(FName) + " is damaged (" + reason + ")");
  }
  void Restart() {
    if (FFile) zip_fclose(FFile);
    FFile = zip_fopen_index(FState->Za, FIndex, 0);
    if (!FFile) {
      // Encryption can also come to light only on opening; it gets the same message as in the
      // constructor.
      if (zip_error_code_zip(zip_get_error(FState->Za)) == ZIP_ER_NOPASSWD ||
          zip_error_code_zip(zip_get_error(FState->Za)) == ZIP_ER_ENCRNOTSUPP)
        throw Exception("ZIP entry " + Quoted(FName) + " is encrypted");
      RaiseDamaged(zip_strerror(FState->Za));
    }
    FOut = 0;
    // A new pass from the start is checked again at its end.
    FFinished = false;
  }
  // At the declared end: nothing may follow, and libzip checks the CRC.
  void Finish() {
    if (FFinished) return;
    FFinished = true;
    char extra;
    // Asking for one byte more drives libzip to the real end of the data: a CRC mismatch gives a
    // negative result, surplus data gives 1.
    const zip_int64_t n = zip_fread(FFile, &extra, 1);
    if (n < 0) RaiseDamaged(zip_file_strerror(FFile));
    if (n > 0) throw Exception("ZIP entry " + Quoted(FName) + " is larger than its declared size");
  }

  // Must stay declared before FGeneration, which is initialised from it.
  std::shared_ptr<TState> FState;
  uint64_t FGeneration;
  zip_uint64_t FIndex;
  std::string FName;
  zip_file_t* FFile = nullptr;
  int64_t FSize = 0;
  // The uncompressed position, kept equal to how far FFile has been read since Restart.
  int64_t FOut = 0;
  bool FReadable = false;
  bool FFinished = false;
};

}  // namespace

// An entry being written: its bytes go to the end of the spool file until
// CloseFile adds them.
class TLibZipEntryWriter : public TStream {
 public:
  TLibZipEntryWriter(std::shared_ptr<TState> state, std::string name, uint64_t maxSize)
      : FState(std::move(state)), FGeneration(FState->Generation), FName(std::move(name)),
        FStart(FState->SpoolEnd), FMaxSize(maxSize) {}
  ~TLibZipEntryWriter() override {
    // Dropping a writer without CloseFile lets the next entry start. Its bytes stay in the spool
    // as an unused gap and no entry is added. The comparison keeps an old writer from clearing a
    // newer one.
    if (FState->Active == this) FState->Active = nullptr;
  }
  int64_t Write(const void* buffer, int64_t count) override {
    // Refuses a writer left over from a closed archive as well as one whose entry has already been
    // finished.
    if (FState->Generation != FGeneration || FState->Active != this) throw Exception("ZIP entry stream is closed");
    if (count <= 0) return 0;
    // Checked before anything is written: with a maximum of 100 and 90 bytes stored, 10 more pass
    // and 11 raise.
    if (static_cast<uint64_t>(FSize + count) > FMaxSize) RaiseZip64();
    if (fseeko(FState->Spool, FStart + FSize, SEEK_SET) != 0 ||
        fwrite(buffer, 1, static_cast<size_t>(count), FState->Spool) != static_cast<size_t>(count))
      throw Exception("ZIP entry " + Quoted(FName) + ": can not write the temporary file: " + std::strerror(errno));
    // The sizes move only after the whole block is written, so a failed write adds nothing to the
    // entry.
    FSize += count;
    FState->SpoolEnd = FStart + FSize;
    return count;
  }
  int64_t Read(void*, int64_t) override { throw Exception("Not implemented, read"); }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    // Only questions about the position are answered. The writer stands at its end, so a zero
    // offset from the current place or the end gives FSize.
    if (offset == 0 && origin != TSeekOrigin::soBeginning) return FSize;
    throw Exception("ZIP entry stream can not seek");
  }
  int64_t GetSize() override { return FSize; }

  std::shared_ptr<TState> FState;
  uint64_t FGeneration;
  std::string FName;
  int64_t FStart;
  int64_t FSize = 0;
  uint64_t FMaxSize;
};

// ---------------------------------------------------------------------------
// TXLSZipArchiveIntfLibZip

TXLSZipArchiveIntfLibZip::TXLSZipArchiveIntfLibZip()
    : FState(std::make_shared<TState>()),
      FClock(TXLSZipArchive::DefaultClock()),
      FLimits(TXLSZipArchive::DefaultWriteLimits()),
      FInflateLimit(TXLSZipArchive::DefaultInflateLimit()) {}

TXLSZipArchiveIntfLibZip::~TXLSZipArchiveIntfLibZip() {
  try {
    // A failure to write is lost here, so a caller who needs to know the outcome must call Close
    // before destruction.
    Close();
  } catch (...) {
    // An archive that can no longer be written is left as it is.
  }
}

int TXLSZipArchiveIntfLibZip::Count() { return static_cast<int>(FNames.size()); }

void TXLSZipArchiveIntfLibZip::OpenRead(TStream& stream) {
  // Finishes an archive still being written, and may therefore throw that archive's errors.
  Close();
  // The directory is checked by our own reader first, so that a damaged or
  // ZIP64 archive fails with the same message whichever archive reads it.
  {
    TXLSZipArchive probe;
    probe.SetInflateLimit(FInflateLimit);
    probe.LoadFromStream(stream);
  }
  TState& s = *FState;
  // These fields must be set before libzip opens the source, since it calls StreamSource at once
  // and a Mode other than 1 reports an empty stream.
  s.Mode = 1;
  s.Stream = &stream;
  s.InflateLimit = FInflateLimit;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(StreamSource, &s, &error);
  zip_t* za = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  if (!za) {
    // zip_open_from_source takes over the source only when it succeeds.
    if (source) zip_source_free(source);
    const int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    // Mode stays 1 with Za null: Count is 0 and OpenFile reports that the file can not be found,
    // until the next Close resets the state.
    if (code == ZIP_ER_NOZIP) return;  // no ZIP structure at all: an empty archive
    s.Discard();
    throw Exception("File is not a valid ZIP file");
  }
  zip_error_fini(&error);
  s.Za = za;
  const zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    // Raw bytes, without libzip's conversion to UTF-8. A null name is stored as an empty string so
    // that positions in FNames stay equal to libzip's indexes, which OpenFile relies on.
    const char* name = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    FNames.emplace_back(name ? name : "");
  }
}

int TXLSZipArchiveIntfLibZip::IndexOf(std::string_view name) {
  // With duplicate names the first entry wins.
  for (size_t i = 0; i < FNames.size(); ++i)
    if (SameZipName(FNames[i], name)) return static_cast<int>(i);
  return -1;
}

std::unique_ptr<TStream> TXLSZipArchiveIntfLibZip::OpenFile(std::string_view name) {
  // Outside reading mode the lookup is skipped, so the caller gets the same message as for a
  // missing name.
  const int index = FState->Mode == 1 ? IndexOf(name) : -1;
  if (index < 0 || !FState->Za) throw Exception("Can not find file " + std::string(name) + " in ZIP");
  return std::make_unique<TLibZipEntryStream>(FState, static_cast<zip_uint64_t>(index), std::string(name));
}

void TXLSZipArchiveIntfLibZip::OpenWrite(TStream& stream) {
  Close();
  TState& s = *FState;
  s.Spool = tmpfile();
  if (!s.Spool) throw Exception(std::string("Can not create a temporary file for the ZIP archive: ") + std::strerror(errno));
  s.Mode = 2;
  s.Stream = &stream;
  // The archive is appended, and the bytes already in the stream count towards the offset limit
  // through DataEnd.
  s.Base = stream.GetSize();
  s.DataEnd = static_cast<uint64_t>(s.Base);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(StreamSource, &s, &error);
  zip_t* za = source ? zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error) : nullptr;
  if (!za) {
    if (source) zip_source_free(source);
    // The text must be copied before the error object is finished.
    const std::string reason = ZipErrorText(&error);
    zip_error_fini(&error);
    s.Discard();
    throw Exception("Can not create the ZIP archive: " + reason);
  }
  zip_error_fini(&error);
  s.Za = za;
}

void TXLSZipArchiveIntfLibZip::CheckWritable() const {
  if (FState->Mode != 2) throw Exception("ZIP archive is not open for writing");
  // Two open writers would start at the same SpoolEnd and overwrite each other.
  if (FState->Active) throw Exception("There is an active zip");
}

std::string TXLSZipArchiveIntfLibZip::EntryNameFor(std::string_view name) const {
  // The callback reports whether a name is already used by a finished entry. As no second entry
  // can start while one is active, the name is still free when AddSpooled records it.
  return CheckedZipEntryName(name, [this](const std::string& taken) {
    return std::any_of(FNames.begin(), FNames.end(),
                       [&](const std::string& other) { return SameZipName(other, taken); });
  });
}

void TXLSZipArchiveIntfLibZip::AddSpooled(const std::string& name, int64_t start, int64_t size) {
  TState& s = *FState;
  // With a limit of 3 and three names present, 4 exceeds it and the new entry is refused.
  if (FNames.size() + 1 > FLimits.MaxEntries) RaiseZip64();
  if (static_cast<uint64_t>(size) > FLimits.MaxEntrySize) RaiseZip64();
  // libzip only tells the compressed size once it has written the archive:
  // the deflate bound keeps the estimate on the safe side.
  const uint64_t offset = s.DataEnd;
  // 30 is the fixed part of a local file header. An entry at offset 1000 with a 10-byte name is
  // taken to end at 1040 plus the deflate bound.
  const uint64_t end = offset + 30 + name.size() + compressBound(static_cast<uLong>(size));
  if (offset > FLimits.MaxOffset || end > FLimits.MaxOffset) RaiseZip64();
  auto* range = new TSpoolRange{s.Spool, start, size};
  zip_error_init(&range->Error);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(SpoolSource, range, &error);
  zip_error_fini(&error);
  if (!source) {
    // Without a source no free command will come, so the range is deleted by hand.
    zip_error_fini(&range->Error);
    delete range;
    throw Exception("Can not add \"" + name + "\" to the ZIP archive: out of memory");
  }
  // A plain ASCII name needs no encoding mark; any other name is declared to be UTF-8.
  const zip_int64_t index =
      zip_file_add(s.Za, name.c_str(), source, IsAsciiZipName(name) ? ZIP_FL_ENC_GUESS : ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // Freeing the source sends ZIP_SOURCE_FREE, which deletes the range; deleting it here too
    // would free it twice.
    zip_source_free(source);
    throw Exception("Can not add \"" + name + "\" to the ZIP archive: " + zip_strerror(s.Za));
  }
  const auto at = static_cast<zip_uint64_t>(index);
  // An empty entry is stored, because deflating nothing still produces bytes. Level 0 means
  // libzip's default level.
  zip_set_file_compression(s.Za, at, size > 0 ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
  zip_file_set_mtime(s.Za, at, FClock ? FClock() : std::time(nullptr), 0);
  // Recorded only once libzip has accepted the entry, because Close computes the directory's size
  // from these names.
  FNames.push_back(name);
  s.DataEnd = end;
}

std::unique_ptr<TStream> TXLSZipArchiveIntfLibZip::CreateFile(std::string_view path) {
  return CreateEntry(ZipEntryPath(path));
}

std::unique_ptr<TStream> TXLSZipArchiveIntfLibZip::CreateFileIn(std::string_view folder, std::string_view name) {
  return CreateEntry(ZipEntryPathIn(folder, name));
}

std::unique_ptr<TStream> TXLSZipArchiveIntfLibZip::CreateEntry(std::string_view path) {
  CheckWritable();
  std::string entryName = EntryNameFor(path);
  // Tested again in AddSpooled; here it fails before the caller has written any data.
  if (FNames.size() + 1 > FLimits.MaxEntries) RaiseZip64();
  auto writer = std::make_unique<TLibZipEntryWriter>(FState, std::move(entryName), FLimits.MaxEntrySize);
  // The caller owns the writer and must hand it to CloseFile for the entry to be added.
  FState->Active = writer.get();
  return writer;
}

// Takes the stream over, so it is destroyed on return even when adding the entry fails.
void TXLSZipArchiveIntfLibZip::CloseFile(std::unique_ptr<TStream> stream) {
  auto* writer = dynamic_cast<TLibZipEntryWriter*>(stream.get());
  if (!writer) throw Exception("Stream is not TCompressionStream");
  // A writer from another archive object fails here too, because it is not this state's active
  // one.
  if (FState->Active != writer || writer->FGeneration != FState->Generation)
    throw Exception("ZIP entry stream is closed");
  FState->Active = nullptr;
  AddSpooled(writer->FName, writer->FStart, writer->FSize);
}

void TXLSZipArchiveIntfLibZip::AddFile(std::string_view path, TStream& stream) {
  AddEntry(ZipEntryPath(path), stream);
}

void TXLSZipArchiveIntfLibZip::AddFileIn(std::string_view folder, std::string_view name, TStream& stream) {
  AddEntry(ZipEntryPathIn(folder, name), stream);
}

void TXLSZipArchiveIntfLibZip::AddEntry(std::string_view path, TStream& stream) {
  CheckWritable();
  const std::string entryName = EntryNameFor(path);
  // The whole stream is copied, wherever its position stood.
  stream.SetPosition(0);
  const int64_t size = stream.GetSize();
  // An early refusal from the reported size; the writer still checks the bytes that really arrive.
  if (size > 0 && static_cast<uint64_t>(size) > FLimits.MaxEntrySize) RaiseZip64();
  // Lives on the stack, so if reading the source throws, its destructor clears Active and other
  // entries can still be added.
  TLibZipEntryWriter writer(FState, entryName, FLimits.MaxEntrySize);
  FState->Active = &writer;
  std::unique_ptr<char[]> buffer(new char[65536]);
  for (int64_t n; (n = stream.Read(buffer.get(), 65536)) > 0;) writer.WriteBuffer(buffer.get(), n);
  FState->Active = nullptr;
  AddSpooled(entryName, writer.FStart, writer.FSize);
}

void TXLSZipArchiveIntfLibZip::Close() {
  TState& s = *FState;
  // Taken out first, so the name list is empty whichever way Close ends; clear settles the
  // moved-from vector.
  const std::vector<std::string> names = std::move(FNames);
  FNames.clear();
  // Covers reading, an archive already closed and one that never opened: there is nothing to
  // write.
  if (s.Mode != 2 || !s.Za) {
    s.Discard();
    return;
  }
  // Runs Discard on every way out, including the exceptions below, so a failed Close leaves the
  // archive closed.
  struct TDiscard {
    TState& S;
    ~TDiscard() { S.Discard(); }
  } discard{s};
  // An entry not yet given to CloseFile is left out of the archive, and its stream refuses further
  // writes.
  s.Active = nullptr;
  uint64_t directory = 0;
  // 46 is the fixed part of a central directory record: names of 10 and 20 bytes give 56 + 66 =
  // 122.
  for (const std::string& name : names) directory += 46 + name.size();
  if (names.size() > FLimits.MaxEntries || s.DataEnd > FLimits.MaxOffset || s.DataEnd + directory > FLimits.MaxOffset)
    RaiseZip64();
  if (fflush(s.Spool) != 0) throw Exception(std::string("Can not write the ZIP archive: ") + std::strerror(errno));
  // The compression happens here: libzip pulls the entries through SpoolSource and sends the
  // archive to StreamSource.
  if (zip_close(s.Za) < 0) {
    // Copied because the text belongs to Za, which the guard frees while the exception is on its
    // way.
    const std::string reason = zip_strerror(s.Za);
    throw Exception("Can not write the ZIP archive: " + reason);
  }
  s.Za = nullptr;  // zip_close freed it
}
