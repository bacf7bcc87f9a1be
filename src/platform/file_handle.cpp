#include "platform/file_handle.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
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

namespace {

// Side files made by this process so far: with its id, a name no other writer uses.
std::atomic<unsigned> g_side_files{0};

std::function<bool(ReplaceStep)>& StepHook() {
  static std::function<bool(ReplaceStep)> hook;
  return hook;
}

}  // namespace

void SetReplaceStepHook(std::function<bool(ReplaceStep)> hook) { StepHook() = std::move(hook); }

bool StepFails(ReplaceStep step) {
  if (!StepHook() || !StepHook()(step)) return false;
  WriteFault();
  return true;
}

bool ReadWhole(const FileHandle& file, uint8_t* bytes, size_t count) {
  for (size_t done = 0, got = 0; done < count; done += got)
    if (!ReadSome(file, bytes + done, count - done, &got) || got == 0) return false;
  return true;
}

bool WriteWhole(const FileHandle& file, const uint8_t* bytes, size_t count) {
  for (size_t done = 0, put = 0; done < count; done += put)
    if (!WriteSome(file, bytes + done, count - done, &put)) return false;
  return true;
}

std::string FolderOf(const std::string& file_name) {
#ifdef _WIN32
  const size_t slash = file_name.find_last_of("\\/:");
#else
  const size_t slash = file_name.rfind('/');
#endif
  return slash == std::string::npos ? std::string() : file_name.substr(0, slash + 1);
}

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

FileHandle::Native CreateOrTruncate(const std::string& name) {
  return CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

namespace {
bool MarkForDeletion(HANDLE file, bool marked) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = marked;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}
}  // namespace

FileHandle::Native CreateSideFile(const std::string& name, bool hidden, bool* named) {
  HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                            hidden ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL, nullptr);
  *named = file != INVALID_HANDLE_VALUE && !MarkForDeletion(file, true);
  return file;
}

bool NameSideFile(FileHandle& file, const std::string&, bool) {
  const bool kept = MarkForDeletion(file.Get(), false);
  const DWORD error = GetLastError();
  file.Close();
  SetLastError(error);
  return kept;
}

FileHandle::Native CreateTemporaryFile() {
  char folder[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length > MAX_PATH) return INVALID_HANDLE_VALUE;
  for (;;) {
    HANDLE file = CreateFileA(SideFileName(folder).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE || !LastErrorNameTaken()) return file;
  }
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
  // Success with nothing written leaves the last error of some earlier call.
  return ok && (put > 0 || WriteFault());
}

bool SeekTo(const FileHandle& file, uint64_t offset) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN);
}

// Setting the end of a file claims the disk space up to it.
bool ReserveRoom(const FileHandle& file, uint64_t size) {
  return size == 0 || (SeekTo(file, size) && SetEndOfFile(file.Get()) && SeekTo(file, 0));
}

bool FlushToDisk(const FileHandle& file) { return FlushFileBuffers(file.Get()); }

bool TakeAttributesOf(const FileHandle& file, const std::string& old_name) {
  const DWORD old = GetFileAttributesA(old_name.c_str());
  if (old == INVALID_FILE_ATTRIBUTES) return true;
  // Read-only files are refused before; the others are the file's own.
  constexpr DWORD kKept =
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  FILE_BASIC_INFO info{};  // times of 0 stay as they are
  info.FileAttributes = (old & kKept) ? (old & kKept) : FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(file.Get(), FileBasicInfo, &info, sizeof info);
}

std::string SideFileName(const std::string& folder) {
  return Format("%s~tsl%lx-%x.tmp", folder.c_str(), GetCurrentProcessId(), g_side_files++);
}

std::string FullPathName(const std::string& name) {
  char full[MAX_PATH] = {};
  const DWORD length = GetFullPathNameA(name.c_str(), sizeof full, full, nullptr);
  return length == 0 || length >= sizeof full ? name : std::string(full, length);
}

bool IsPlainFile(const std::string& name) {
  const DWORD attributes = GetFileAttributesA(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFolder(const std::string& name) {
  const DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  SetLastError(ERROR_ACCESS_DENIED);
  return true;
}

namespace {

// Runs `attempt` until it succeeds, or fails for another reason than a file
// held for a moment (a reader that does not share deletion, another process's
// move over the same file) or one that went meanwhile. About a second at most.
template <typename Attempt>
bool Retrying(Attempt attempt) {
  for (int tried = 0;; ++tried) {
    if (attempt()) return true;
    const DWORD code = GetLastError();
    const bool passing = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ||
                         code == ERROR_UNABLE_TO_REMOVE_REPLACED || code == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
                         code == ERROR_FILE_NOT_FOUND;
    if (tried == 50 || !passing) return false;
    Sleep(20);
  }
}

// The file can be opened as ReplaceFile opens the file it replaces, or is
// gone. (Wine's ReplaceFile leaves an empty file beside it each time it finds
// that file held.)
bool OpensForReplacing(const std::string& name) {
  HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  CloseHandle(file);
  return true;
}

}  // namespace

bool CannotReplace(const std::string& name) {
  const DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    SetLastError(ERROR_ACCESS_DENIED);
    return true;
  }
  return !Retrying([&] { return OpensForReplacing(name); });
}

void RemoveFile(const std::string& name) { DeleteFileA(name.c_str()); }

bool MoveReplacing(const std::string& from, const std::string& to, bool keep_what_is_set) {
  // ReplaceFile that removed the old file but could not move the new one
  // there leaves no target: the next attempt moves it. Wine's takes full names only.
  const std::string full_from = FullPathName(from), full_to = FullPathName(to);
  return Retrying([&] {
    if (!keep_what_is_set || !IsPlainFile(to))
      return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    return OpensForReplacing(to) &&
           ReplaceFileA(full_to.c_str(), full_from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
  });
}

bool LastErrorDenied() {
  const DWORD code = GetLastError();
  return code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT || code == ERROR_NETWORK_ACCESS_DENIED;
}
bool LastErrorNameTaken() { return GetLastError() == ERROR_FILE_EXISTS; }

bool WriteFault() {
  SetLastError(ERROR_WRITE_FAULT);
  return false;
}

std::string LastSystemErrorText() {
  char buffer[512] = {};
  const DWORD code = GetLastError();
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                           sizeof buffer, nullptr);
  while (n > 0 && (buffer[n - 1] == '\r' || buffer[n - 1] == '\n' || buffer[n - 1] == ' ')) buffer[--n] = 0;
  if (n == 0) return Format("System error %lu", static_cast<unsigned long>(code));
  return buffer;
}
#else
const FileHandle::Native FileHandle::kNone = -1;

void FileHandle::Close() {
  if (native_ != kNone) close(native_);
  native_ = kNone;
}

FileHandle::Native OpenForReading(const std::string& name) { return open(name.c_str(), O_RDONLY | O_CLOEXEC); }

FileHandle::Native CreateOrTruncate(const std::string& name) {
  return open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

namespace {
const char kOpenFiles[] = "/proc/self/fd/";
}  // namespace

FileHandle::Native CreateSideFile(const std::string& name, bool, bool* named) {
#ifdef O_TMPFILE
  // Named later through the process's list of open files, so only where there is one.
  if (access(kOpenFiles, F_OK) == 0) {
    const std::string folder = FolderOf(name);
    const int file = open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    *named = file < 0;
    if (file >= 0) return file;
  }
#endif
  *named = true;
  return open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

bool NameSideFile(FileHandle& file, const std::string& name, bool named) {
  const bool ok = named || linkat(AT_FDCWD, Format("%s%d", kOpenFiles, file.Get()).c_str(), AT_FDCWD, name.c_str(),
                                  AT_SYMLINK_FOLLOW) == 0;
  const int error = errno;
  file.Close();
  errno = error;
  return ok;
}

FileHandle::Native CreateTemporaryFile() {
  std::FILE* stream = std::tmpfile();
  if (!stream) return -1;
  const int file = fcntl(fileno(stream), F_DUPFD_CLOEXEC, 0);
  std::fclose(stream);
  return file;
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
  // A write of nothing sets no error of its own.
  return put > 0 || (put == 0 && WriteFault());
}

bool SeekTo(const FileHandle& file, uint64_t offset) {
  return lseek(file.Get(), static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

// Growing a file alone would not claim the disk space; posix_fallocate refuses a length of 0.
bool ReserveRoom(const FileHandle& file, uint64_t size) {
  if (size == 0) return true;
  const int refused = posix_fallocate(file.Get(), 0, static_cast<off_t>(size));
  errno = refused;
  return refused == 0;
}

bool FlushToDisk(const FileHandle& file) { return fsync(file.Get()) == 0; }

bool TakeAttributesOf(const FileHandle& file, const std::string& old_name) {
  struct stat old {};
  if (stat(old_name.c_str(), &old) != 0) return true;
  // Root may give any owner, others only a group of their own: otherwise the
  // new file is the saver's. Changing the owner may clear set-id bits, so first.
  const int given = fchown(file.Get(), old.st_uid, old.st_gid);
  static_cast<void>(given);
  return fchmod(file.Get(), old.st_mode & 07777) == 0;
}

std::string SideFileName(const std::string& folder) {
  return Format("%s.~tsl%lx-%x.tmp", folder.c_str(), static_cast<unsigned long>(getpid()), g_side_files++);
}

std::string FullPathName(const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  char folder[4096];
  return getcwd(folder, sizeof folder) ? std::string(folder) + "/" + name : name;
}

bool IsPlainFile(const std::string& name) {
  struct stat info {};
  return stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsFolder(const std::string& name) {
  struct stat info {};
  if (stat(name.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  errno = EISDIR;
  return true;
}

bool CannotReplace(const std::string& name) {
  return faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

void RemoveFile(const std::string& name) { unlink(name.c_str()); }

bool MoveReplacing(const std::string& from, const std::string& to, bool) {
  if (rename(from.c_str(), to.c_str()) != 0) return false;
  // The new name reaches the disk with the folder.
  const std::string folder = FolderOf(to);
  FileHandle listing(open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (listing) fsync(listing.Get());
  return true;
}

bool LastErrorDenied() { return errno == EACCES || errno == EPERM || errno == EROFS; }
bool LastErrorNameTaken() { return errno == EEXIST; }

bool WriteFault() {
  errno = EIO;
  return false;
}

std::string LastSystemErrorText() { return std::strerror(errno); }
#endif
