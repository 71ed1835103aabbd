/*
 * Implements byte streams over memory and over POSIX file descriptors. Read and Write may handle
 * fewer bytes than asked for, and Read answers 0 at the end; ReadBuffer, WriteBuffer and CopyFrom
 * loop over them and raise EStreamError when the bytes run short. Reading, writing and seeking
 * share one position per stream. The memory streams hold it in FPosition, while a file stream
 * leaves it to the system.
 */
#include "core/UStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/USysUtils.h"

int64_t TStream::Write(const void*, int64_t) { throw EStreamError("Stream is read-only"); }

int64_t TStream::GetSize() {
  // The size is found by moving to the end, so the position is noted first and put back
  // afterwards.
  const int64_t position = Seek(0, TSeekOrigin::soCurrent);
  const int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  char* out = static_cast<char*>(buffer);
  while (count > 0) {
    const int64_t n = Read(out, count);
    // A short read is normal and the loop goes on; 0 means that the data ended before count bytes
    // were there.
    if (n <= 0) throw EStreamError("Stream read error");
    out += n;
    count -= n;
  }
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  const char* in = static_cast<const char*>(buffer);
  while (count > 0) {
    const int64_t n = Write(in, count);
    if (n <= 0) throw EStreamError("Stream write error");
    in += n;
    count -= n;
  }
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  std::vector<char> buffer(65536);
  int64_t copied = 0;
  for (;;) {
    int64_t want = static_cast<int64_t>(buffer.size());
    // A positive count must be met in full: 100000 bytes are copied as 65536 and then at most
    // 34464, and an early end raises. With a count of 0 or less the copy runs from the source's
    // current position to its end.
    if (count > 0) want = std::min(want, count - copied);
    if (want <= 0) break;
    const int64_t n = source.Read(buffer.data(), want);
    if (n <= 0) {
      if (count > 0) throw EStreamError("Stream read error");
      break;
    }
    WriteBuffer(buffer.data(), n);
    copied += n;
  }
  return copied;
}

namespace {
int64_t SeekIn(int64_t size, int64_t position, int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? position : size;
  const int64_t target = base + offset;
  // Only a target before the start is refused; one beyond the end is allowed. With size 10, an
  // offset of -3 from the end gives 7.
  if (target < 0) throw EStreamError("Stream seek error");
  return target;
}
}  // namespace

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  const int64_t size = static_cast<int64_t>(FData.size());
  // The position may lie beyond the end after a Seek, and that reads as the end of the data.
  if (count <= 0 || FPosition >= size) return 0;
  const int64_t n = std::min(count, size - FPosition);
  std::memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const size_t end = static_cast<size_t>(FPosition + count);
  // Grows only when the write passes the end, so overwriting in the middle keeps what follows.
  // After a Seek beyond the end the new size takes in the gap too.
  if (end > FData.size()) FData.resize(end);
  std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
  FPosition += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  FPosition = SeekIn(static_cast<int64_t>(FData.size()), FPosition, offset, origin);
  return FPosition;
}

int64_t TMemoryViewStream::Read(void* buffer, int64_t count) {
  const int64_t size = static_cast<int64_t>(FData.size());
  if (count <= 0 || FPosition >= size) return 0;
  const int64_t n = std::min(count, size - FPosition);
  std::memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TMemoryViewStream::Seek(int64_t offset, TSeekOrigin origin) {
  FPosition = SeekIn(static_cast<int64_t>(FData.size()), FPosition, offset, origin);
  return FPosition;
}

TFileStream::TFileStream(const std::string& fileName, TMode mode) : FFileName(fileName), FMode(mode) {
  if (mode == fmOpenRead) {
    FHandle = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (FHandle < 0) RaiseFileOpenError(fileName, errno);
  } else {
    // An existing file is emptied as soon as it is opened. The handle can also read, so what was
    // written can be read back after a Seek.
    FHandle = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (FHandle < 0) RaiseFileCreateError(fileName, errno);
  }
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  for (;;) {
    const ssize_t n = ::read(FHandle, buffer, static_cast<size_t>(count));
    if (n >= 0) return n;
    // A call interrupted by a signal before any data came is repeated; other errors raise with the
    // file's name.
    if (errno != EINTR) RaiseInOutError(FFileName, errno);
  }
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  // The base method raises the read-only error, even for a count of 0.
  if (FMode == fmOpenRead) return TStream::Write(buffer, count);
  if (count <= 0) return 0;
  for (;;) {
    const ssize_t n = ::write(FHandle, buffer, static_cast<size_t>(count));
    if (n >= 0) return n;
    if (errno != EINTR) RaiseInOutError(FFileName, errno);
  }
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  const off_t r = ::lseek(FHandle, static_cast<off_t>(offset), whence);
  if (r < 0) throw EStreamError("Stream seek error");
  return r;
}
