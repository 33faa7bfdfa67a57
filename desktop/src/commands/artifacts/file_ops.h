#pragma once
// The file-system calls of a verified save, behind one seam so that tests can
// make any single call fail or throw. Every call reports errno, never throws
// by itself, and names the file by path or by an open descriptor.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace orvik::artifacts {

// errno of a failed call; 0 is success.
struct FsStatus {
  int err = 0;
  bool ok() const { return err == 0; }
};

template <class T>
struct FsResult {
  T value{};
  int err = 0;
  bool ok() const { return err == 0; }
};

enum class FileType { Regular, Directory, Symlink, Other };

struct FileInfo {
  FileType type = FileType::Other;
  dev_t device = 0;
  ino_t inode = 0;
  mode_t permissions = 0;  // the permission bits (0777)
  std::chrono::system_clock::time_point modified;

  bool same_file(const FileInfo& other) const { return device == other.device && inode == other.inode; }
};

// The system's description of an errno value.
std::string describe_errno(int err);

class FileOps {
 public:
  virtual ~FileOps() = default;

  // A new file, failing with EEXIST when the name is taken. Returns the fd.
  virtual FsResult<int> create_exclusive(const std::filesystem::path& path) = 0;
  // An existing file opened for reading and locking.
  virtual FsResult<int> open_existing(const std::filesystem::path& path) = 0;
  // An exclusive advisory lock on the open file; EWOULDBLOCK when held
  // elsewhere and `wait` is false.
  virtual FsStatus lock(int fd, bool wait) = 0;
  virtual FsStatus write_all(int fd, std::string_view bytes) = 0;
  // Sets the open file's permission bits.
  virtual FsStatus set_permissions(int fd, mode_t permissions) = 0;
  virtual FsStatus flush(int fd) = 0;
  virtual FsStatus close(int fd) = 0;
  virtual FsResult<FileInfo> info(int fd) = 0;
  // The metadata of the name itself (symbolic links are not followed).
  virtual FsResult<FileInfo> link_info(const std::filesystem::path& path) = 0;
  // The absolute path with every symbolic link and "."/".." resolved.
  virtual FsResult<std::filesystem::path> real_path(const std::filesystem::path& path) = 0;
  // Replaces whatever `to` names.
  virtual FsStatus rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Fails with EEXIST when `to` exists.
  virtual FsStatus rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // A second name for the same file.
  virtual FsStatus hard_link(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // At most `limit` bytes of the file, handed to `piece` as they are read.
  virtual FsStatus read_file(const std::filesystem::path& path, std::size_t limit,
                             const std::function<void(std::string_view)>& piece) = 0;
  virtual FsStatus remove(const std::filesystem::path& path) = 0;
  // Makes the folder's entries (renames, new names) durable.
  virtual FsStatus flush_folder(const std::filesystem::path& folder) = 0;
  // The longest file name the folder takes.
  virtual std::size_t name_max(const std::filesystem::path& folder) = 0;
  virtual void sleep(std::chrono::milliseconds duration) = 0;
  virtual std::chrono::system_clock::time_point now() = 0;
};

// The real file system.
class SystemFileOps : public FileOps {
 public:
  FsResult<int> create_exclusive(const std::filesystem::path& path) override;
  FsResult<int> open_existing(const std::filesystem::path& path) override;
  FsStatus lock(int fd, bool wait) override;
  FsStatus write_all(int fd, std::string_view bytes) override;
  FsStatus set_permissions(int fd, mode_t permissions) override;
  FsStatus flush(int fd) override;
  FsStatus close(int fd) override;
  FsResult<FileInfo> info(int fd) override;
  FsResult<FileInfo> link_info(const std::filesystem::path& path) override;
  FsResult<std::filesystem::path> real_path(const std::filesystem::path& path) override;
  FsStatus rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  FsStatus rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) override;
  FsStatus hard_link(const std::filesystem::path& from, const std::filesystem::path& to) override;
  FsStatus read_file(const std::filesystem::path& path, std::size_t limit,
                     const std::function<void(std::string_view)>& piece) override;
  FsStatus remove(const std::filesystem::path& path) override;
  FsStatus flush_folder(const std::filesystem::path& folder) override;
  std::size_t name_max(const std::filesystem::path& folder) override;
  void sleep(std::chrono::milliseconds duration) override;
  std::chrono::system_clock::time_point now() override;
};

SystemFileOps& system_file_ops();

}  // namespace orvik::artifacts
