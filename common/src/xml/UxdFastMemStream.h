#pragma once
// Streams under the XML document model: a small stream interface, a growable
// memory stream, a string stream, a buffered writer and a file stream.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "UxdErrors.h"

enum class TxdSeekOrigin { soBeginning, soCurrent, soEnd };

class TxdStream {
 public:
  virtual ~TxdStream() = default;
  // Bytes read (0 at the end).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Bytes written.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // The new position.
  virtual int64_t Seek(int64_t offset, TxdSeekOrigin origin) = 0;
  virtual int64_t GetSize();
  virtual void SetSize(int64_t size);
  int64_t GetPosition() { return Seek(0, TxdSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TxdSeekOrigin::soBeginning); }
  // Writes all of buffer or raises.
  void WriteBuffer(const void* buffer, int64_t count);
  void WriteText(std::string_view text) { WriteBuffer(text.data(), static_cast<int64_t>(text.size())); }
};

// A memory stream that grows in Fibonacci-like steps.
class TxdFastMemStream : public TxdStream {
 public:
  explicit TxdFastMemStream(int64_t initialCapacity = 4096);
  ~TxdFastMemStream() override;
  TxdFastMemStream(const TxdFastMemStream&) = delete;
  TxdFastMemStream& operator=(const TxdFastMemStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TxdSeekOrigin origin) override;
  int64_t GetSize() override { return FSize; }
  void SetSize(int64_t size) override;

  char* Memory() const { return FMemory; }
  int64_t Size() const { return FSize; }
  int64_t Position() const { return FPosition; }
  int64_t Capacity() const { return FCapacity; }
  int64_t GrowthStep() const { return FGrowthStep; }
  std::string_view View() const { return {FMemory, static_cast<size_t>(FSize)}; }

 protected:
  void GrowTo(int64_t needed);

  char* FMemory = nullptr;
  int64_t FSize = 0;
  int64_t FPosition = 0;
  int64_t FCapacity = 0;
  int64_t FGrowthStep = 0;
};

// A memory stream made from a UTF-8 text and read back as one.
class TxdStringStream : public TxdFastMemStream {
 public:
  explicit TxdStringStream(std::string_view text = {});
  std::string DataString() const { return std::string(View()); }
};

// A write-only stream in front of a destination: full chunks go to the
// destination in one piece; the rest follows on Flush or destruction.
class TxdBufferWriter : public TxdFastMemStream {
 public:
  TxdBufferWriter(TxdStream& destination, int64_t chunkSize);
  ~TxdBufferWriter() override;  // writes what is left; errors there are lost, call Flush first
  int64_t Read(void* buffer, int64_t count) override;  // raises "not implemented"
  int64_t Write(const void* buffer, int64_t count) override;
  void Flush();
  TxdStream& Destination() const { return FDestination; }
  int64_t ChunkSize() const { return FChunkSize; }

 private:
  TxdStream& FDestination;
  int64_t FChunkSize;
  int64_t FChunkCount = 0;
};

// A file opened for reading or created for writing.
class TxdFileStream : public TxdStream {
 public:
  enum TMode { fmOpenRead, fmCreate };
  TxdFileStream(const std::string& fileName, TMode mode);
  ~TxdFileStream() override;
  TxdFileStream(const TxdFileStream&) = delete;
  TxdFileStream& operator=(const TxdFileStream&) = delete;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TxdSeekOrigin origin) override;
  const std::string& FileName() const { return FFileName; }

 private:
  std::string FFileName;
  int FHandle = -1;
};
