// Byte streams: TStream is the abstract sequential and seekable stream,
// TMemoryStream keeps its bytes in memory and grows as it is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vcl {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;

  // Bytes read (fewer at the end), or written.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // The new position.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size();
  virtual void SetSize(int64_t size) = 0;

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }

  // Read and write exactly `count` bytes or throw EReadError/EWriteError.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies `count` bytes from the current position of `source`; 0 copies
  // the whole of `source` from its start. Returns the bytes copied.
  int64_t CopyFrom(TStream& source, int64_t count);

  // The rest of the stream from its position, and a whole text written.
  std::string ReadAll();
  void WriteText(const std::string& text) { WriteBuffer(text.data(), int64_t(text.size())); }
};

class TMemoryStream : public TStream {
 public:
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return int64_t(bytes_.size()); }
  void SetSize(int64_t size) override;

  uint8_t* Memory() noexcept { return bytes_.data(); }
  const std::vector<uint8_t>& Bytes() const noexcept { return bytes_; }
  void Clear();

 private:
  std::vector<uint8_t> bytes_;
  int64_t position_ = 0;
};

}  // namespace vcl
