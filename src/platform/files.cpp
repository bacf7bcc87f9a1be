#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/sysutils.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

std::string LastSystemErrorText() {
#ifdef _WIN32
  char buffer[512] = {};
  const DWORD code = GetLastError();
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                           sizeof buffer, nullptr);
  while (n > 0 && (buffer[n - 1] == '\r' || buffer[n - 1] == '\n' || buffer[n - 1] == ' ')) buffer[--n] = 0;
  if (n == 0) return Format("System error %lu", static_cast<unsigned long>(code));
  return buffer;
#else
  return std::strerror(errno);
#endif
}

namespace {
// The message of a file that cannot be made, with the system's reason.
Exception CannotCreate(const std::string& file_name) {
  return Exception(Format("Cannot create file \"%s\". %s", file_name.c_str(), LastSystemErrorText().c_str()));
}
}  // namespace

#ifdef _WIN32
namespace {
struct FileHandle {
  HANDLE h;
  ~FileHandle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
}  // namespace

std::vector<uint8_t> ReadFileBytes(const std::string& file_name) {
  FileHandle file{CreateFileA(file_name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.h == INVALID_HANDLE_VALUE)
    throw EFOpenError(Format("Cannot open file \"%s\". %s", file_name.c_str(), LastSystemErrorText().c_str()));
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

namespace {
// Writes path; the messages name shown_name, the file the user asked for.
void WriteBytesTo(const std::string& path, const std::string& shown_name, const std::vector<uint8_t>& bytes) {
  FileHandle file{CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.h == INVALID_HANDLE_VALUE) throw CannotCreate(shown_name);
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD put = 0;
    if (!WriteFile(file.h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &put, nullptr) || put == 0)
      throw Exception(Format("Write error in \"%s\". %s", shown_name.c_str(), LastSystemErrorText().c_str()));
    done += put;
  }
}
}  // namespace

void WriteFileBytes(const std::string& file_name, const std::vector<uint8_t>& bytes) {
  WriteBytesTo(file_name, file_name, bytes);
}

void WriteFileReplacing(const std::string& file_name, const std::vector<uint8_t>& bytes) {
  const size_t slash = file_name.find_last_of("\\/:");
  const std::string folder = slash == std::string::npos ? "." : file_name.substr(0, slash + 1);
  char temp[MAX_PATH + 1] = {};
  if (!GetTempFileNameA(folder.c_str(), "tsl", 0, temp)) throw CannotCreate(file_name);
  try {
    WriteBytesTo(temp, file_name, bytes);
    if (!MoveFileExA(temp, file_name.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      throw CannotCreate(file_name);
  } catch (...) {
    DeleteFileA(temp);
    throw;
  }
}
#else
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

namespace {
void WriteToFile(FILE* file, const std::string& shown_name, const std::vector<uint8_t>& bytes) {
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  if (!ok || !closed) throw Exception(Format("Write error in \"%s\"", shown_name.c_str()));
}
}  // namespace

void WriteFileBytes(const std::string& file_name, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(file_name.c_str(), "wb");
  if (!file) throw CannotCreate(file_name);
  WriteToFile(file, file_name, bytes);
}

void WriteFileReplacing(const std::string& file_name, const std::vector<uint8_t>& bytes) {
  const size_t slash = file_name.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : file_name.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? file_name : file_name.substr(slash + 1);
  // A name of our own that nothing else uses; created with the usual permissions.
  static unsigned counter = 0;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = Format("%s.%s.%ld-%u.tmp", folder.c_str(), base.c_str(), static_cast<long>(getpid()), counter++);
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw CannotCreate(file_name);
  try {
    FILE* file = fdopen(fd, "wb");
    if (!file) {
      close(fd);
      throw CannotCreate(file_name);
    }
    WriteToFile(file, file_name, bytes);
    if (std::rename(temp.c_str(), file_name.c_str()) != 0) throw CannotCreate(file_name);
  } catch (...) {
    std::remove(temp.c_str());
    throw;
  }
}
#endif
