#include "platform/files.h"

#include <atomic>

#include "platform/file_handle.h"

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

EFOpenError CannotOpen(const std::string& file_name) {
  return EFOpenError(Format("Cannot open file \"%s\". %s", file_name.c_str(), LastSystemErrorText().c_str()));
}

Exception WriteError(const std::string& file_name) {
  return Exception(Format("Write error in \"%s\". %s", file_name.c_str(), LastSystemErrorText().c_str()));
}

// Raises the write error, naming shown_name, when the bytes cannot all be written.
void WriteAll(const FileHandle& file, const std::vector<uint8_t>& bytes, const std::string& shown_name) {
  for (size_t done = 0, put = 0; done < bytes.size(); done += put)
    if (!WriteSome(file, bytes.data() + done, bytes.size() - done, &put)) throw WriteError(shown_name);
}

// A file beside another, under a name no other writer uses (this process's id
// and a count); removed again unless it was moved into the other's place.
class SideFile {
 public:
  SideFile(const std::string& target, bool hidden) : target_(target) {
    const std::string folder = FolderOf(target);
    do {
      path_ = Format("%s~tsl%lx-%x.tmp", folder.c_str(), ProcessId(), g_side_files++);
      file_.Reset(CreateNew(path_, hidden));
      // Taken: another machine's process of the same id on a shared folder.
      if (!file_ && !LastErrorNameTaken()) throw CannotCreateFile(target);
    } while (!file_);
  }
  ~SideFile() {
    file_.Close();
    if (!path_.empty()) RemoveFile(path_);
  }
  SideFile(const SideFile&) = delete;
  SideFile& operator=(const SideFile&) = delete;

  // All of it, on the disk before it is used.
  void Write(const std::vector<uint8_t>& bytes) {
    WriteAll(file_, bytes, target_);
    if (!FlushToDisk(file_)) throw WriteError(target_);
    file_.Close();
  }

  void MoveOver() {
    if (!MoveReplacing(path_, target_)) throw CannotCreateFile(target_);
    path_.clear();
  }

 private:
  std::string target_, path_;
  FileHandle file_;
};

// The file a save replaces, opened for writing where it lies when there is one.
class ExistingFile {
 public:
  // Raises when a file is there but cannot be written (read-only, in use).
  explicit ExistingFile(const std::string& file_name) : name_(file_name) {
    if (!IsPlainFile(file_name)) return;
    if (MarkedReadOnly(file_name)) throw CannotCreateFile(file_name);
    file_.Reset(OpenForWriting(file_name));
    if (!file_ && !LastErrorNotFound()) throw CannotCreateFile(file_name);
  }

  // Makes it hold exactly bytes; false when the new file has to be moved into
  // its place instead (the file is then closed): there is no file to keep, or
  // the writing broke off. Raises, with the file as it was, when there is no
  // room for the bytes.
  bool Overwrite(const std::vector<uint8_t>& bytes) {
    if (!file_) return false;
    uint64_t old_size = 0;
    if (!FileSize(file_, &old_size)) throw WriteError(name_);
    // The room first: a full disk refuses it before anything has changed.
    if (!ReserveRoom(file_, bytes.size())) {
      const Exception error = WriteError(name_);
      if (SetFileSize(file_, old_size)) throw error;
    } else if (SeekToStart(file_)) {
      try {
        WriteAll(file_, bytes, name_);
        if (SetFileSize(file_, bytes.size()) && FlushToDisk(file_)) return true;
      } catch (const Exception&) {
      }
    }
    file_.Close();
    return false;
  }

 private:
  std::string name_;
  FileHandle file_;
};

}  // namespace

EFCreateError CannotCreateFile(const std::string& file_name) {
  const bool denied = LastErrorDenied();
  return EFCreateError(Format("Cannot create file \"%s\". %s", file_name.c_str(), LastSystemErrorText().c_str()),
                       denied);
}

std::vector<uint8_t> ReadFileBytes(const std::string& file_name) {
  FileHandle file(OpenForReading(file_name));
  if (!file) throw CannotOpen(file_name);
  uint64_t size = 0;
  if (!FileSize(file, &size)) throw CannotOpen(file_name);
  const auto too_large = [&] { return Exception(Format("File \"%s\" is too large", file_name.c_str())); };
  if (size > kMaxInputFileBytes) throw too_large();
  const auto read = [&](uint8_t* into, size_t count) {
    size_t got = 0;
    if (!ReadSome(file, into, count, &got))
      throw Exception(Format("Read error in \"%s\". %s", file_name.c_str(), LastSystemErrorText().c_str()));
    return got;
  };
  // Read at once at the length the file has, not grown and copied again and again.
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  size_t filled = 0;
  for (size_t got = 1; filled < bytes.size() && got > 0; filled += got)
    got = read(bytes.data() + filled, bytes.size() - filled);
  bytes.resize(filled);
  // A file with no length (a pipe), or one that grew meanwhile, goes on in chunks.
  uint8_t chunk[65536];
  for (size_t got; (got = read(chunk, sizeof chunk)) > 0;) {
    if (bytes.size() + got > kMaxInputFileBytes) throw too_large();
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return bytes;
}

void WriteFileBytes(const std::string& file_name, const std::vector<uint8_t>& bytes) {
  FileHandle file(CreateOrTruncate(file_name));
  if (!file) throw CannotCreateFile(file_name);
  WriteAll(file, bytes, file_name);
}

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
