/*
 * Moves bytes between callers and a heap buffer or a POSIX file descriptor behind one stream
 * interface. The memory stream keeps size, position and capacity apart: Seek moves only the
 * position, while Write and SetSize obtain room through GrowTo. The buffered writer borrows that
 * memory as its chunk buffer but tracks the fill in its own counter, leaving size and position
 * untouched. Its destructor flushes, so the destination must outlive it.
 */
#include "UxdFastMemStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

// Measures by seeking to the end and back, so it needs a seekable stream; on a pipe the file
// stream's Seek raises.
int64_t TxdStream::GetSize() {
  const int64_t position = Seek(0, TxdSeekOrigin::soCurrent);
  const int64_t size = Seek(0, TxdSeekOrigin::soEnd);
  Seek(position, TxdSeekOrigin::soBeginning);
  return size;
}

void TxdStream::SetSize(int64_t) { throw EXmlStreamError("not implemented"); }

void TxdStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EXmlStreamError("Stream write error");
}

// ---------------------------------------------------------------------------

TxdFastMemStream::TxdFastMemStream(int64_t initialCapacity) {
  FCapacity = std::max<int64_t>(initialCapacity, 4);
  FGrowthStep = std::max<int64_t>(initialCapacity / 2, 4);
  FMemory = static_cast<char*>(std::malloc(static_cast<size_t>(FCapacity)));
  if (!FMemory) throw std::bad_alloc();
}

TxdFastMemStream::~TxdFastMemStream() { std::free(FMemory); }

// Each step equals the capacity before the last growth. From 4096 with step 2048, a request for
// 10000 goes to 6144, then 10240, leaving step 6144. The constructor's minimum of 4 keeps the step
// positive, so the loop ends.
void TxdFastMemStream::GrowTo(int64_t needed) {
  if (FCapacity >= needed) return;
  while (FCapacity < needed) {
    const int64_t next = FCapacity + FGrowthStep;
    FGrowthStep = FCapacity;
    FCapacity = next;
  }
  char* memory = static_cast<char*>(std::realloc(FMemory, static_cast<size_t>(FCapacity)));
  if (!memory) throw std::bad_alloc();
  FMemory = memory;
}

int64_t TxdFastMemStream::Write(const void* buffer, int64_t count) {
  if (FPosition < 0 || count < 0 || FPosition + count <= 0) return 0;
  const int64_t end = FPosition + count;
  if (end > FSize) {
    GrowTo(end);
    FSize = end;
  }
  std::memcpy(FMemory + FPosition, buffer, static_cast<size_t>(count));
  FPosition = end;
  return count;
}

int64_t TxdFastMemStream::Read(void* buffer, int64_t count) {
  if (FPosition < 0 || count < 0 || FPosition >= FSize) return 0;
  const int64_t n = std::min(count, FSize - FPosition);
  std::memcpy(buffer, FMemory + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

// Does no range check: with size 10, soEnd and -3 give 7, but a negative position is accepted too,
// and Read and Write then return 0.
int64_t TxdFastMemStream::Seek(int64_t offset, TxdSeekOrigin origin) {
  switch (origin) {
    case TxdSeekOrigin::soBeginning: FPosition = offset; break;
    case TxdSeekOrigin::soCurrent: FPosition += offset; break;
    case TxdSeekOrigin::soEnd: FPosition = FSize + offset; break;
  }
  return FPosition;
}

// Shrinking keeps the capacity and pulls the position back to the new end. Bytes gained by growing
// are not cleared, so the caller must fill them.
void TxdFastMemStream::SetSize(int64_t size) {
  if (size < 0) size = 0;
  GrowTo(size);
  FSize = size;
  if (FPosition > size) FPosition = size;
}

// ---------------------------------------------------------------------------

TxdStringStream::TxdStringStream(std::string_view text) : TxdFastMemStream(4096) {
  SetSize(static_cast<int64_t>(text.size()));
  // An empty view may hold a null pointer, which memcpy must not receive even for zero bytes.
  if (!text.empty()) std::memcpy(FMemory, text.data(), text.size());
  FPosition = 0;
}

// ---------------------------------------------------------------------------

TxdBufferWriter::TxdBufferWriter(TxdStream& destination, int64_t chunkSize)
    : TxdFastMemStream(std::max<int64_t>(chunkSize, 1)),
      FDestination(destination),
      FChunkSize(std::max<int64_t>(chunkSize, 1)) {}

TxdBufferWriter::~TxdBufferWriter() {
  try {
    Flush();
  } catch (...) {
    // A destructor cannot report; callers that care call Flush themselves.
  }
}

int64_t TxdBufferWriter::Read(void*, int64_t) { throw EXmlStreamError("not implemented"); }

int64_t TxdBufferWriter::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const char* p = static_cast<const char*>(buffer);
  int64_t left = count;
  // Fewer than FChunkSize bytes remain buffered afterwards. With chunks of 10 and 4 bytes held, 23
  // more send 6 to complete the first chunk, 10 directly, and leave 7.
  while (FChunkCount + left >= FChunkSize) {
    const int64_t take = FChunkSize - FChunkCount;
    if (FChunkCount == 0) {
      FDestination.WriteBuffer(p, take);  // a whole chunk straight through
    } else {
      std::memcpy(FMemory + FChunkCount, p, static_cast<size_t>(take));
      FDestination.WriteBuffer(FMemory, FChunkSize);
      FChunkCount = 0;
    }
    p += take;
    left -= take;
  }
  if (left > 0) {
    std::memcpy(FMemory + FChunkCount, p, static_cast<size_t>(left));
    FChunkCount += left;
  }
  return count;
}

void TxdBufferWriter::Flush() {
  if (FChunkCount > 0) {
    const int64_t n = FChunkCount;
    // Cleared before writing, so that a failed write is not repeated by the destructor's Flush.
    FChunkCount = 0;
    FDestination.WriteBuffer(FMemory, n);
  }
}

// ---------------------------------------------------------------------------

TxdFileStream::TxdFileStream(const std::string& fileName, TMode mode) : FFileName(fileName) {
  if (mode == fmOpenRead)
    FHandle = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  else
    FHandle = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (FHandle < 0) {
    // Saved first because building the message may allocate and change errno.
    const int error = errno;
    throw EXmlStreamError((mode == fmOpenRead ? "Cannot open file \"" : "Cannot create file \"") +
                          fileName + "\". " + std::strerror(error));
  }
  // Opening a directory read-only succeeds on POSIX and would fail only at the first read, so it
  // is rejected here.
  if (mode == fmOpenRead) {
    struct stat st {};
    if (::fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(FHandle);
      FHandle = -1;
      throw EXmlStreamError("Cannot open file \"" + fileName + "\". " + std::strerror(EISDIR));
    }
  }
}

TxdFileStream::~TxdFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

int64_t TxdFileStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // Repeats only when a signal interrupted the call; a short count goes back to the caller as it
  // is.
  for (;;) {
    const ssize_t n = ::read(FHandle, buffer, static_cast<size_t>(count));
    if (n >= 0) return n;
    if (errno != EINTR)
      throw EXmlStreamError("Cannot read file \"" + FFileName + "\". " + std::strerror(errno));
  }
}

int64_t TxdFileStream::Write(const void* buffer, int64_t count) {
  const char* p = static_cast<const char*>(buffer);
  int64_t done = 0;
  // The system may accept only part of the data, so this continues from the first unwritten byte
  // until everything is out or an error raises.
  while (done < count) {
    const ssize_t n = ::write(FHandle, p + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EXmlStreamError("Cannot write file \"" + FFileName + "\". " + std::strerror(errno));
    }
    done += n;
  }
  return done;
}

int64_t TxdFileStream::Seek(int64_t offset, TxdSeekOrigin origin) {
  const int whence = origin == TxdSeekOrigin::soBeginning ? SEEK_SET
                     : origin == TxdSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
  const off_t result = ::lseek(FHandle, static_cast<off_t>(offset), whence);
  if (result < 0) throw EXmlStreamError("Cannot seek in file \"" + FFileName + "\"");
  return result;
}
