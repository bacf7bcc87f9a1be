#include "platform/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Side files made by this process so far: with its id, a name no other writer uses.
std::atomic<unsigned> g_side_files{0};

// The folder part of a file name, separator included; empty for a bare name.
std::string FolderOf(const std::string& file_name) {
#ifdef _WIN32
  const size_t slash = file_name.find_last_of("\\/:");
#else
  const size_t slash = file_name.rfind('/');
#endif
  return slash == std::string::npos ? std::string() : file_name.substr(0, slash + 1);
}

Exception WriteError(const std::string& file_name) {
  return Exception(Format("Write error in \"%s\". %s", file_name.c_str(), LastSystemErrorText().c_str()));
}

}  // namespace

#ifdef _WIN32
std::string LastSystemErrorText() {
  char buffer[512] = {};
  const DWORD code = GetLastError();
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                           sizeof buffer, nullptr);
  while (n > 0 && (buffer[n - 1] == '\r' || buffer[n - 1] == '\n' || buffer[n - 1] == ' ')) buffer[--n] = 0;
  if (n == 0) return Format("System error %lu", static_cast<unsigned long>(code));
  return buffer;
}

EFCreateError CannotCreateFile(const std::string& file_name) {
  const DWORD code = GetLastError();
  const bool denied = code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT || code == ERROR_NETWORK_ACCESS_DENIED;
  return EFCreateError(Format("Cannot create file \"%s\". %s", file_name.c_str(), LastSystemErrorText().c_str()),
                       denied);
}

namespace {

class FileHandle {
 public:
  explicit FileHandle(HANDLE h) : h(h) {}
  ~FileHandle() { Close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  explicit operator bool() const { return h != INVALID_HANDLE_VALUE; }
  void Close() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
  }
  HANDLE h;
};

void WriteAll(HANDLE file, const std::vector<uint8_t>& bytes, const std::string& shown_name) {
  for (size_t done = 0; done < bytes.size();) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, size_t(1) << 30));
    DWORD put = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &put, nullptr) || put == 0) throw WriteError(shown_name);
    done += put;
  }
}

bool ResizeTo(HANDLE file, uint64_t size) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

// A file beside another, under a name no other writer uses (this process's id
// and a count); removed again unless it was moved into the other's place.
class SideFile {
 public:
  SideFile(const std::string& target, bool hidden) : target_(target), file_(INVALID_HANDLE_VALUE) {
    const std::string folder = FolderOf(target);
    for (;;) {
      path_ =
          Format("%s~tsl%lx-%x.tmp", folder.c_str(), static_cast<unsigned long>(GetCurrentProcessId()), g_side_files++);
      file_.h = CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            hidden ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file_) return;
      // Another machine's process of the same id on a shared folder: the next count.
      if (GetLastError() != ERROR_FILE_EXISTS) throw CannotCreateFile(target);
    }
  }
  ~SideFile() {
    file_.Close();
    if (!path_.empty()) DeleteFileA(path_.c_str());
  }
  SideFile(const SideFile&) = delete;
  SideFile& operator=(const SideFile&) = delete;

  // All of it, on the disk before it is used.
  void Write(const std::vector<uint8_t>& bytes) {
    WriteAll(file_.h, bytes, target_);
    if (!FlushFileBuffers(file_.h)) throw WriteError(target_);
    file_.Close();
  }

  void MoveOver() {
    // A reader that does not share deletion, or another process's move over
    // the same file, can hold the target for a moment: tried again briefly.
    for (int attempt = 0;; ++attempt) {
      if (MoveFileExA(path_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        path_.clear();
        return;
      }
      const DWORD code = GetLastError();
      if (attempt == 50 || (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION))
        throw CannotCreateFile(target_);
      Sleep(20);
    }
  }

 private:
  std::string target_, path_;
  FileHandle file_;
};

// The file a save replaces, opened for writing in place when there is one.
class ExistingFile {
 public:
  // Raises when a file is there but cannot be written (read-only, in use).
  explicit ExistingFile(const std::string& file_name) : name_(file_name), file_(INVALID_HANDLE_VALUE) {
    const DWORD attributes = GetFileAttributesA(file_name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    // Refused here as Windows refuses it: a process with every right (Wine run
    // as root) would otherwise write it.
    if (attributes & FILE_ATTRIBUTE_READONLY) {
      SetLastError(ERROR_ACCESS_DENIED);
      throw CannotCreateFile(file_name);
    }
    file_.h = CreateFileA(file_name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!file_ && GetLastError() != ERROR_FILE_NOT_FOUND) throw CannotCreateFile(file_name);
  }

  // Makes it hold exactly bytes; false when the new file has to be moved into
  // its place instead (the file is then closed): there is no file to keep, or
  // the writing broke off. Raises, with the file as it was, when there is no
  // room for the bytes.
  bool Overwrite(const std::vector<uint8_t>& bytes) {
    if (!file_) return false;
    LARGE_INTEGER old_size{};
    if (!GetFileSizeEx(file_.h, &old_size)) throw WriteError(name_);
    // The room first: a full disk refuses it before anything has changed.
    if (bytes.size() > static_cast<uint64_t>(old_size.QuadPart) && !ResizeTo(file_.h, bytes.size())) {
      const Exception error = WriteError(name_);
      ResizeTo(file_.h, static_cast<uint64_t>(old_size.QuadPart));
      throw error;
    }
    const LARGE_INTEGER start{};
    if (!SetFilePointerEx(file_.h, start, nullptr, FILE_BEGIN)) throw WriteError(name_);
    try {
      WriteAll(file_.h, bytes, name_);
      if (ResizeTo(file_.h, bytes.size()) && FlushFileBuffers(file_.h)) return true;
    } catch (const Exception&) {
    }
    file_.Close();
    return false;
  }

 private:
  std::string name_;
  FileHandle file_;
};

}  // namespace

std::vector<uint8_t> ReadFileBytes(const std::string& file_name) {
  // Deletion shared too, so that another copy of the program can replace the file meanwhile.
  FileHandle file(CreateFileA(file_name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) throw EFOpenError(Format("Cannot open file \"%s\". %s", file_name.c_str(), LastSystemErrorText().c_str()));
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.h, &size))
    throw EFOpenError(Format("Cannot open file \"%s\". %s", file_name.c_str(), LastSystemErrorText().c_str()));
  if (static_cast<uint64_t>(size.QuadPart) > kMaxInputFileBytes)
    throw Exception(Format("File \"%s\" is too large", file_name.c_str()));
  std::vector<uint8_t> bytes(static_cast<size_t>(size.QuadPart));
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD got = 0;
    if (!ReadFile(file.h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &got, nullptr))
      throw Exception(Format("Read error in \"%s\". %s", file_name.c_str(), LastSystemErrorText().c_str()));
    if (got == 0) break;
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

void WriteFileBytes(const std::string& file_name, const std::vector<uint8_t>& bytes) {
  FileHandle file(
      CreateFileA(file_name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) throw CannotCreateFile(file_name);
  WriteAll(file.h, bytes, file_name);
}
#else
std::string LastSystemErrorText() { return std::strerror(errno); }

EFCreateError CannotCreateFile(const std::string& file_name) {
  const int code = errno;
  return EFCreateError(Format("Cannot create file \"%s\". %s", file_name.c_str(), std::strerror(code)),
                       code == EACCES || code == EPERM || code == EROFS);
}

namespace {

class FileHandle {
 public:
  explicit FileHandle(int fd) : fd(fd) {}
  ~FileHandle() { Close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  explicit operator bool() const { return fd >= 0; }
  void Close() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  int fd;
};

void WriteAll(int fd, const std::vector<uint8_t>& bytes, const std::string& shown_name) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) throw WriteError(shown_name);
    done += static_cast<size_t>(put);
  }
}

// As the Windows build's: a file beside another under a name no other writer
// uses, removed again unless it was moved into the other's place.
class SideFile {
 public:
  SideFile(const std::string& target, bool) : target_(target), file_(-1) {
    const std::string folder = FolderOf(target);
    for (;;) {
      path_ = Format("%s~tsl%lx-%x.tmp", folder.c_str(), static_cast<unsigned long>(getpid()), g_side_files++);
      file_.fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (file_) return;
      if (errno != EEXIST) throw CannotCreateFile(target);
    }
  }
  ~SideFile() {
    file_.Close();
    if (!path_.empty()) unlink(path_.c_str());
  }
  SideFile(const SideFile&) = delete;
  SideFile& operator=(const SideFile&) = delete;

  void Write(const std::vector<uint8_t>& bytes) {
    WriteAll(file_.fd, bytes, target_);
    if (fsync(file_.fd) != 0) throw WriteError(target_);
    file_.Close();
  }

  void MoveOver() {
    if (std::rename(path_.c_str(), target_.c_str()) != 0) throw CannotCreateFile(target_);
    path_.clear();
  }

 private:
  std::string target_, path_;
  FileHandle file_;
};

class ExistingFile {
 public:
  explicit ExistingFile(const std::string& file_name) : name_(file_name), file_(-1) {
    struct stat info {};
    if (stat(file_name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    file_.fd = open(file_name.c_str(), O_WRONLY | O_CLOEXEC);
    if (!file_ && errno != ENOENT) throw CannotCreateFile(file_name);
  }

  bool Overwrite(const std::vector<uint8_t>& bytes) {
    if (!file_) return false;
    struct stat info {};
    if (fstat(file_.fd, &info) != 0) throw WriteError(name_);
    const off_t old_size = info.st_size, new_size = static_cast<off_t>(bytes.size());
    // The room first (growing the file alone would not claim it).
    if (new_size > old_size) {
      const int refused = posix_fallocate(file_.fd, 0, new_size);
      if (refused != 0) {
        errno = refused;
        const Exception error = WriteError(name_);
        if (ftruncate(file_.fd, old_size) == 0) throw error;
        file_.Close();
        return false;
      }
    }
    if (lseek(file_.fd, 0, SEEK_SET) != 0) throw WriteError(name_);
    try {
      WriteAll(file_.fd, bytes, name_);
      if (ftruncate(file_.fd, new_size) == 0 && fsync(file_.fd) == 0) return true;
    } catch (const Exception&) {
    }
    file_.Close();
    return false;
  }

 private:
  std::string name_;
  FileHandle file_;
};

}  // namespace

std::vector<uint8_t> ReadFileBytes(const std::string& file_name) {
  FILE* file = std::fopen(file_name.c_str(), "rb");
  if (!file) throw EFOpenError(Format("Cannot open file \"%s\". %s", file_name.c_str(), LastSystemErrorText().c_str()));
  std::vector<uint8_t> bytes;
  // Read at once at the length the file has, as the Windows build does, not
  // grown and copied again and again; a file with no length (a pipe) or one
  // that grew meanwhile goes on in chunks.
  struct stat info {};
  if (fstat(fileno(file), &info) == 0 && info.st_size > 0 && uint64_t(info.st_size) <= kMaxInputFileBytes) {
    bytes.resize(static_cast<size_t>(info.st_size));
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  }
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    if (bytes.size() + got > kMaxInputFileBytes) {
      std::fclose(file);
      throw Exception(Format("File \"%s\" is too large", file_name.c_str()));
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) throw Exception(Format("Read error in \"%s\"", file_name.c_str()));
  return bytes;
}

void WriteFileBytes(const std::string& file_name, const std::vector<uint8_t>& bytes) {
  FileHandle file(open(file_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file) throw CannotCreateFile(file_name);
  WriteAll(file.fd, bytes, file_name);
}
#endif

void WriteFileReplacing(const std::string& file_name, const std::vector<uint8_t>& bytes) {
  // Opened first: a file that cannot be written fails before anything is made.
  ExistingFile existing(file_name);
  SideFile side(file_name, false);
  side.Write(bytes);
  if (!existing.Overwrite(bytes)) side.MoveOver();
}

void WriteFileAtomically(const std::string& file_name, const std::vector<uint8_t>& bytes, bool hidden) {
  SideFile side(file_name, hidden);
  side.Write(bytes);
  side.MoveOver();
}
