// A file of the system, open while the object lives, and the few calls on it
// that reading and replacing whole files need: the one place where the
// Windows and the POSIX build differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class FileHandle {
 public:
#ifdef _WIN32
  using Native = void*;  // HANDLE
#else
  using Native = int;
#endif
  static const Native kNone;

  explicit FileHandle(Native native = kNone) : native_(native) {}
  ~FileHandle() { Close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  explicit operator bool() const { return native_ != kNone; }
  Native Get() const { return native_; }
  void Reset(Native native) {
    Close();
    native_ = native;
  }
  void Close();

 private:
  Native native_;
};

// Each returns kNone, or false, on failure, with the system's last error set.
FileHandle::Native OpenForReading(const std::string& name);
// An existing file, to write where it lies; others may still read it.
FileHandle::Native OpenForWriting(const std::string& name);
FileHandle::Native CreateOrTruncate(const std::string& name);
// A new file only; `hidden` as an attribute on Windows.
FileHandle::Native CreateNew(const std::string& name, bool hidden);

bool FileSize(const FileHandle& file, uint64_t* size);
// Some of the bytes from the file's position on; *done is 0 at the end of the file.
bool ReadSome(const FileHandle& file, uint8_t* bytes, size_t count, size_t* done);
// Some of the bytes at the file's position; *done > 0 on success.
bool WriteSome(const FileHandle& file, const uint8_t* bytes, size_t count, size_t* done);
bool SeekToStart(const FileHandle& file);
// Makes the file that long, from its start, keeping what it holds up to there.
bool SetFileSize(const FileHandle& file, uint64_t size);
// Makes the disk hold room for that many bytes, growing the file to it if shorter.
bool ReserveRoom(const FileHandle& file, uint64_t size);
// Whatever the file holds is on the disk.
bool FlushToDisk(const FileHandle& file);

// An existing file of that name that is not a folder.
bool IsPlainFile(const std::string& name);
// A file Windows marks read-only; the last error then says "access denied".
bool MarkedReadOnly(const std::string& name);
void RemoveFile(const std::string& name);
// Moves a file over another, replacing it in one step.
bool MoveReplacing(const std::string& from, const std::string& to);
unsigned long ProcessId();

// The system's last error: whether it says the place refuses writing (no
// permission, a read-only medium), whether it says the name is taken, or that
// there is no such file.
bool LastErrorDenied();
bool LastErrorNameTaken();
bool LastErrorNotFound();
