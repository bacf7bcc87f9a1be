#include "platform/file_handle.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/sysutils.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32
const FileHandle::Native FileHandle::kNone = INVALID_HANDLE_VALUE;

void FileHandle::Close() {
  if (native_ != kNone) CloseHandle(native_);
  native_ = kNone;
}

FileHandle::Native OpenForReading(const std::string& name) {
  // Deletion shared too, so that another copy of the program can replace the file meanwhile.
  return CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

FileHandle::Native OpenForWriting(const std::string& name) {
  return CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

FileHandle::Native CreateOrTruncate(const std::string& name) {
  return CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

FileHandle::Native CreateNew(const std::string& name, bool hidden) {
  return CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                     hidden ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool FileSize(const FileHandle& file, uint64_t* size) {
  LARGE_INTEGER got;
  if (!GetFileSizeEx(file.Get(), &got)) return false;
  *size = static_cast<uint64_t>(got.QuadPart);
  return true;
}

bool ReadSome(const FileHandle& file, uint8_t* bytes, size_t count, size_t* done) {
  DWORD got = 0;
  const bool ok = ReadFile(file.Get(), bytes, static_cast<DWORD>(std::min<size_t>(count, 1u << 30)), &got, nullptr);
  *done = got;
  return ok;
}

bool WriteSome(const FileHandle& file, const uint8_t* bytes, size_t count, size_t* done) {
  DWORD put = 0;
  const bool ok = WriteFile(file.Get(), bytes, static_cast<DWORD>(std::min<size_t>(count, 1u << 30)), &put, nullptr);
  *done = put;
  return ok && put > 0;
}

bool SeekToStart(const FileHandle& file) {
  const LARGE_INTEGER start{};
  return SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN);
}

bool SetFileSize(const FileHandle& file, uint64_t size) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  return SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN) && SetEndOfFile(file.Get());
}

// Setting the end of a file claims the disk space up to it.
bool ReserveRoom(const FileHandle& file, uint64_t size) {
  uint64_t now = 0;
  return FileSize(file, &now) && (size <= now || SetFileSize(file, size));
}

bool FlushToDisk(const FileHandle& file) { return FlushFileBuffers(file.Get()); }

bool IsPlainFile(const std::string& name) {
  const DWORD attributes = GetFileAttributesA(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool MarkedReadOnly(const std::string& name) {
  const DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) return false;
  SetLastError(ERROR_ACCESS_DENIED);
  return true;
}

void RemoveFile(const std::string& name) { DeleteFileA(name.c_str()); }

bool MoveReplacing(const std::string& from, const std::string& to) {
  // A reader that does not share deletion, or another process's move over
  // the same file, can hold the target for a moment: tried again briefly.
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD code = GetLastError();
    if (attempt == 50 || (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION)) return false;
    Sleep(20);
  }
}

unsigned long ProcessId() { return GetCurrentProcessId(); }

bool LastErrorDenied() {
  const DWORD code = GetLastError();
  return code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT || code == ERROR_NETWORK_ACCESS_DENIED;
}
bool LastErrorNameTaken() { return GetLastError() == ERROR_FILE_EXISTS; }

std::string LastSystemErrorText() {
  char buffer[512] = {};
  const DWORD code = GetLastError();
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                           sizeof buffer, nullptr);
  while (n > 0 && (buffer[n - 1] == '\r' || buffer[n - 1] == '\n' || buffer[n - 1] == ' ')) buffer[--n] = 0;
  if (n == 0) return Format("System error %lu", static_cast<unsigned long>(code));
  return buffer;
}
bool LastErrorNotFound() { return GetLastError() == ERROR_FILE_NOT_FOUND; }
#else
const FileHandle::Native FileHandle::kNone = -1;

void FileHandle::Close() {
  if (native_ != kNone) close(native_);
  native_ = kNone;
}

FileHandle::Native OpenForReading(const std::string& name) { return open(name.c_str(), O_RDONLY | O_CLOEXEC); }

FileHandle::Native OpenForWriting(const std::string& name) { return open(name.c_str(), O_WRONLY | O_CLOEXEC); }

FileHandle::Native CreateOrTruncate(const std::string& name) {
  return open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

FileHandle::Native CreateNew(const std::string& name, bool) {
  return open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

bool FileSize(const FileHandle& file, uint64_t* size) {
  struct stat info {};
  if (fstat(file.Get(), &info) != 0) return false;
  *size = static_cast<uint64_t>(info.st_size);
  return true;
}

bool ReadSome(const FileHandle& file, uint8_t* bytes, size_t count, size_t* done) {
  ssize_t got;
  do got = read(file.Get(), bytes, count);
  while (got < 0 && errno == EINTR);
  *done = got > 0 ? static_cast<size_t>(got) : 0;
  return got >= 0;
}

bool WriteSome(const FileHandle& file, const uint8_t* bytes, size_t count, size_t* done) {
  ssize_t put;
  do put = write(file.Get(), bytes, count);
  while (put < 0 && errno == EINTR);
  *done = put > 0 ? static_cast<size_t>(put) : 0;
  return put > 0;
}

bool SeekToStart(const FileHandle& file) { return lseek(file.Get(), 0, SEEK_SET) == 0; }

bool SetFileSize(const FileHandle& file, uint64_t size) { return ftruncate(file.Get(), static_cast<off_t>(size)) == 0; }

// Growing a file alone would not claim the disk space.
bool ReserveRoom(const FileHandle& file, uint64_t size) {
  const int refused = posix_fallocate(file.Get(), 0, static_cast<off_t>(size));
  errno = refused;
  return refused == 0;
}

bool FlushToDisk(const FileHandle& file) { return fsync(file.Get()) == 0; }

bool IsPlainFile(const std::string& name) {
  struct stat info {};
  return stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool MarkedReadOnly(const std::string&) { return false; }

void RemoveFile(const std::string& name) { unlink(name.c_str()); }

bool MoveReplacing(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

bool LastErrorDenied() { return errno == EACCES || errno == EPERM || errno == EROFS; }
bool LastErrorNameTaken() { return errno == EEXIST; }

std::string LastSystemErrorText() { return std::strerror(errno); }
bool LastErrorNotFound() { return errno == ENOENT; }
#endif
