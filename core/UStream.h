#pragma once
// Byte streams: a small seekable stream interface with a memory stream and a
// file stream. Readers that take "a stream" take a TStream&.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/UException.h"

// A read or write that could not be done in full ("Stream read error").
BRINDLECAST_DECLARE_EXCEPTION(EStreamError, Exception);

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;
  // Bytes read, fewer than asked only at the end (0 at the end).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Bytes written. The base raises "Stream is read-only".
  virtual int64_t Write(const void* buffer, int64_t count);
  // The new position from the start.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t GetSize();

  int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  // All of count bytes or EStreamError "Stream read error" / "Stream write error".
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes (all that is left when count is 0) from source.
  int64_t CopyFrom(TStream& source, int64_t count);
};

// A stream over bytes in memory, growing as it is written.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes) : FData(std::move(bytes)) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return static_cast<int64_t>(FData.size()); }
  const std::string& Data() const { return FData; }
  std::string& Data() { return FData; }
  void Clear() {
    FData.clear();
    FPosition = 0;
  }

 private:
  std::string FData;
  int64_t FPosition = 0;
};

// A read-only stream over bytes the caller keeps alive.
class TMemoryViewStream : public TStream {
 public:
  explicit TMemoryViewStream(std::string_view bytes) : FData(bytes) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return static_cast<int64_t>(FData.size()); }

 private:
  std::string_view FData;
  int64_t FPosition = 0;
};

// A file opened for reading, or created (truncated) for writing.
class TFileStream : public TStream {
 public:
  enum TMode { fmOpenRead, fmCreate };
  // Raises EFOpenError / EFCreateError naming the file.
  TFileStream(const std::string& fileName, TMode mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  const std::string& FileName() const { return FFileName; }

 private:
  std::string FFileName;
  TMode FMode;
  int FHandle = -1;
};
