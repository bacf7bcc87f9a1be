#include "platform/files.h"

#include <cstring>

#include "platform/file_handle.h"

namespace {

EFOpenError CannotOpen(const std::string& file_name) {
  return EFOpenError(Format("Cannot open file \"%s\". %s", file_name.c_str(), LastSystemErrorText().c_str()));
}

Exception WriteError(const std::string& file_name) {
  return Exception(Format("Write error in \"%s\". %s", file_name.c_str(), LastSystemErrorText().c_str()));
}

// The new content of a file, written beside it and then moved into its place.
// A save (`saving`) gives it what was set on the old file and keeps it beside
// the old one when the move fails; the settings file, whose content the
// program still holds, does neither.
class SideFile {
 public:
  // Raises "Cannot create file" naming the target when it cannot be made, or
  // when a folder, or for a save a file that may not be replaced, is in its
  // place.
  SideFile(const std::string& target, bool hidden, bool saving) : target_(target), saving_(saving) {
    if (IsFolder(target) || (saving && CannotReplace(target)) || StepFails(ReplaceStep::kCreate))
      throw CannotCreateFile(target);
    const std::string folder = FolderOf(target);
    do {
      path_ = SideFileName(folder);
      file_.Reset(CreateSideFile(path_, hidden, &named_));
      // Taken: another machine's process of the same id on a shared folder.
      if (!file_ && !LastErrorNameTaken()) throw CannotCreateFile(target);
    } while (!file_);
  }
  // Closing removes a side file the system marked for removal; one that had
  // its name from the start is removed here, until it is named for good.
  ~SideFile() {
    file_.Close();
    if (named_) RemoveFile(path_);
  }
  SideFile(const SideFile&) = delete;
  SideFile& operator=(const SideFile&) = delete;

  // All of it, on the disk before it is used.
  void Write(const std::vector<uint8_t>& bytes) {
    // The room first: a full disk refuses it before anything is written.
    if (StepFails(ReplaceStep::kRoom) || !ReserveRoom(file_, bytes.size())) throw WriteError(target_);
    // A write that breaks off (tests): half of it, then one the system reports
    // done with nothing written.
    const size_t count = StepFails(ReplaceStep::kWrite) ? bytes.size() / 2 : bytes.size();
    size_t put = 0;
    if (!WriteWhole(file_, bytes.data(), count) || (count < bytes.size() && !WriteSome(file_, bytes.data(), 0, &put)))
      throw WriteError(target_);
    // A length other than the bytes' (a file system that lost some) is a write fault.
    uint64_t size = 0;
    if (StepFails(ReplaceStep::kSize) || !FileSize(file_, &size) || (size != bytes.size() && !WriteFault()))
      throw WriteError(target_);
    if (saving_ && (StepFails(ReplaceStep::kAttributes) || !TakeAttributesOf(file_, target_)))
      throw CannotCreateFile(target_);
    if (StepFails(ReplaceStep::kFlush) || !FlushToDisk(file_)) throw WriteError(target_);
  }

  // Puts it in the target's place.
  void MoveOver() {
    if (StepFails(ReplaceStep::kName) || !NameSideFile(file_, path_, named_)) throw CannotCreateFile(target_);
    named_ = false;
    if (!StepFails(ReplaceStep::kMove) && MoveReplacing(path_, target_, saving_)) return;
    const EFCreateError error = CannotCreateFile(target_);
    if (!saving_) {
      RemoveFile(path_);
      throw error;
    }
    const std::string reason = error.Message();
    throw EFCreateError(Format("%s%s The complete new file is kept as \"%s\".", reason.c_str(),
                               reason.back() == '.' ? "" : ".", FullPathName(path_).c_str()),
                        error.Denied());
  }

 private:
  std::string target_, path_;
  bool saving_;
  FileHandle file_;
  bool named_ = false;
};

}  // namespace

EFCreateError CannotCreateFile(const std::string& file_name) {
  const bool denied = LastErrorDenied();
  return EFCreateError(Format("Cannot create file \"%s\". %s", file_name.c_str(), LastSystemErrorText().c_str()),
                       denied);
}

TBlockArray<uint8_t> ReadFileBlock(const std::string& file_name) {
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
  TBlockArray<uint8_t> bytes(static_cast<size_t>(size));
  size_t filled = 0;
  for (size_t got = 1; filled < bytes.size() && got > 0; filled += got)
    got = read(bytes.data() + filled, bytes.size() - filled);
  bytes.Resize(filled);
  // A file with no length (a pipe), or one that grew meanwhile, goes on in chunks.
  uint8_t chunk[65536];
  for (size_t got; (got = read(chunk, sizeof chunk)) > 0;) {
    if (bytes.size() + got > kMaxInputFileBytes) throw too_large();
    bytes.Resize(filled + got);
    std::memcpy(bytes.data() + filled, chunk, got);
    filled += got;
  }
  return bytes;
}

std::vector<uint8_t> ReadFileBytes(const std::string& file_name) {
  const TBlockArray<uint8_t> block = ReadFileBlock(file_name);
  return std::vector<uint8_t>(block.begin(), block.end());
}

void WriteFileBytes(const std::string& file_name, const std::vector<uint8_t>& bytes) {
  FileHandle file(CreateOrTruncate(file_name));
  if (!file) throw CannotCreateFile(file_name);
  if (!WriteWhole(file, bytes.data(), bytes.size())) throw WriteError(file_name);
}

void WriteFileReplacing(const std::string& file_name, const std::vector<uint8_t>& bytes) {
  SideFile side(file_name, false, true);
  side.Write(bytes);
  side.MoveOver();
}

void WriteFileAtomically(const std::string& file_name, const std::vector<uint8_t>& bytes, bool hidden) {
  SideFile side(file_name, hidden, false);
  side.Write(bytes);
  side.MoveOver();
}
