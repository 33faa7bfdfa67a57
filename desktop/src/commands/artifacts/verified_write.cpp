#include "commands/artifacts/verified_write.h"

#include <cerrno>
#include <exception>
#include <memory>
#include <optional>

#include "commands/artifacts/backup_file.h"
#include "commands/artifacts/save_lock.h"
#include "commands/artifacts/save_names.h"
#include "core/error_text.h"
#include "core/sha256.h"
#include "core/utf8.h"

namespace orvik::artifacts {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr int kTempAttempts = 64;

ErrorText io(std::string detail) { return error_text(ErrorCode::Io, detail); }

std::string path_text(const fs::path& path) { return lossy_utf8(path.native()); }

// Where the save writes: the chosen name in its folder, the folder resolved
// so that every text naming the same file shares one lock. A symbolic link
// at the name itself is not followed: the save replaces the link. A folder
// that cannot be resolved stays as given; taking the lock then fails.
struct Target {
  fs::path path;
  fs::path folder;
  std::string file_name;
};

Result<Target> resolve_target(FileOps& ops, const fs::path& chosen) {
  fs::path name = chosen.filename();
  if (chosen.empty() || (name.empty() && chosen.relative_path().empty())) return io("目标路径无父目录");
  if (name.empty() || name == "." || name == "..") return io("目标不是普通文件（拒绝覆盖）: " + path_text(chosen));
  fs::path folder = chosen.parent_path().empty() ? fs::path(".") : chosen.parent_path();
  if (auto resolved = ops.real_path(folder); resolved.ok()) folder = resolved.value;
  return Target{folder / name, folder, path_text(name)};
}

// What is at the target now: nothing, a regular file or a symbolic link
// (both kept as the backup). Only "does not exist" counts as nothing;
// anything else is refused.
Result<std::optional<FileInfo>> former_file(FileOps& ops, const fs::path& path) {
  auto info = ops.link_info(path);
  if (!info.ok()) {
    if (info.err == ENOENT) return std::optional<FileInfo>();
    return io("读取目标信息失败: " + describe_errno(info.err));
  }
  if (info.value.type != FileType::Regular && info.value.type != FileType::Symlink)
    return io("目标不是普通文件（拒绝覆盖）: " + path_text(path));
  return std::optional<FileInfo>(info.value);
}

// The temporary file: closed and removed on every way out unless it has
// been renamed away.
class TempFile {
 public:
  TempFile(FileOps& ops, fs::path path, int fd) : ops_(ops), path_(std::move(path)), fd_(fd) {
    if (auto info = ops_.info(fd_); info.ok()) identity_ = info.value;
  }
  ~TempFile() {
    try {
      close();
      if (auto named = ops_.link_info(path_); named.ok() && identity_ && named.value.same_file(*identity_))
        ops_.remove(path_);
    } catch (...) {
    }
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return fd_; }
  const fs::path& path() const { return path_; }
  const std::optional<FileInfo>& identity() const { return identity_; }

  FsStatus close() {
    if (fd_ < 0) return {};
    int fd = fd_;
    fd_ = -1;
    return ops_.close(fd);
  }

 private:
  FileOps& ops_;
  fs::path path_;
  int fd_;
  std::optional<FileInfo> identity_;
};

// Kept: a new file gets the permission bits the umask gives; one that
// replaces a regular file takes that file's bits, so an owner-only file stays
// owner-only. Either way the bits are set before any byte is written.
Result<std::unique_ptr<TempFile>> create_temp(FileOps& ops, const Target& target, const std::optional<FileInfo>& former,
                                              FileMode mode) {
  std::size_t name_max = ops.name_max(target.folder);
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    fs::path candidate = target.folder / temp_file_name(target.file_name, unique_tag(), name_max);
    auto created = ops.create_exclusive(candidate);
    if (created.ok()) {
      auto temp = std::make_unique<TempFile>(ops, std::move(candidate), created.value);
      std::optional<mode_t> bits;
      if (mode == FileMode::OwnerOnly) {
        bits = 0600;
      } else if (former && former->type == FileType::Regular) {
        bits = former->permissions;
      }
      if (bits)
        if (FsStatus set = ops.set_permissions(temp->fd(), *bits); !set.ok())
          return io("创建临时文件失败: " + describe_errno(set.err));
      return temp;
    }
    if (created.err != EEXIST) return io("创建临时文件失败: " + describe_errno(created.err));
  }
  return io("临时文件创建重试耗尽（64 次碰撞）");
}

// The target read back: its length and digest, without keeping the bytes.
struct ReadBack {
  std::size_t length = 0;
  std::string sha256;
};

FsResult<ReadBack> read_back(FileOps& ops, const fs::path& path, std::size_t limit) {
  Sha256 hash;
  ReadBack back;
  FsStatus read = ops.read_file(path, limit, [&](std::string_view piece) {
    hash.update(piece);
    back.length += piece.size();
  });
  if (!read.ok()) return {{}, read.err};
  back.sha256 = hash.hex();
  return {std::move(back), 0};
}

// From just before the rename until the new file is verified: on any way
// out but keep(), the new file is taken away again and the former one is back.
class Placement {
 public:
  Placement(FileOps& ops, const Target& target, const TempFile& temp, Backup* backup)
      : ops_(ops), target_(target), temp_(temp), backup_(backup) {}
  ~Placement() {
    if (settled_) return;
    try {
      undo("");
    } catch (...) {
    }
  }
  Placement(const Placement&) = delete;
  Placement& operator=(const Placement&) = delete;

  // The former file comes back by a rename over the target; without one, the
  // new file is removed. Returns `restored_tail`, or where the former file is
  // when it could not be put back.
  std::string undo(std::string_view restored_tail) {
    settled_ = true;
    if (backup_ != nullptr) {
      FsStatus back = backup_->restore();
      if (!back.ok())
        return "（旧文件恢复失败: " + describe_errno(back.err) + "；旧文件现位于 " + path_text(backup_->path()) + "）";
      return std::string(restored_tail);
    }
    auto named = ops_.link_info(target_.path);
    if (named.ok() && temp_.identity() && named.value.same_file(*temp_.identity())) ops_.remove(target_.path);
    return std::string(restored_tail);
  }

  void keep() {
    settled_ = true;
    if (backup_ != nullptr) backup_->discard();
  }

 private:
  FileOps& ops_;
  const Target& target_;
  const TempFile& temp_;
  Backup* backup_;
  bool settled_ = false;
};

Result<json> write_verified(FileOps& ops, const Target& target, std::string_view bytes, const std::string& local,
                            FileMode mode, std::optional<fs::path>* stranded) {
  auto former = former_file(ops, target.path);
  if (!former.ok()) return std::move(former).take_error();

  auto temp = create_temp(ops, target, *former, mode);
  if (!temp.ok()) return std::move(temp).take_error();
  if (FsStatus w = ops.write_all((*temp)->fd(), bytes); !w.ok()) return io("写入失败: " + describe_errno(w.err));
  if (FsStatus f = ops.flush((*temp)->fd()); !f.ok()) return io("写入同步失败: " + describe_errno(f.err));
  if (FsStatus c = (*temp)->close(); !c.ok()) return io("写入失败: " + describe_errno(c.err));

  // Looked at again: the target may have appeared or changed meanwhile.
  former = former_file(ops, target.path);
  if (!former.ok()) return std::move(former).take_error();
  std::unique_ptr<Backup> backup;
  if (*former) {
    auto taken = Backup::take(ops, target.path, target.file_name, stranded);
    if (!taken.ok()) return std::move(taken).take_error();
    backup = std::move(*taken);
  }

  Placement placed(ops, target, **temp, backup.get());
  if (FsStatus r = ops.rename((*temp)->path(), target.path); !r.ok()) {
    std::string tail = placed.undo("");
    return io("落盘改名失败: " + describe_errno(r.err) + tail);
  }
  if (FsStatus d = ops.flush_folder(target.folder); !d.ok())
    return io("目录同步失败: " + describe_errno(d.err) + placed.undo("（旧文件已恢复）"));

  auto back = read_back(ops, target.path, bytes.size() + 1);
  if (!back.ok()) return io("读回失败: " + describe_errno(back.err) + placed.undo("（旧文件已恢复）"));
  if (back.value.length != bytes.size() || back.value.sha256 != local) {
    std::string counts = "读回校验失败（读回 " + std::to_string(back.value.length) + " 字节 ≠ 下载 " +
                         std::to_string(bytes.size()) + " 字节）";
    std::string tail = placed.undo("");
    return io(counts + (tail.empty() ? "——本次文件已清理，旧文件已保留" : "——本次文件未能清理" + tail));
  }

  placed.keep();
  return json{{"bytes_written", bytes.size()}, {"saved_sha256", local}};
}

}  // namespace

Result<std::string> check_sha256_hex(std::string_view text) {
  std::string_view trimmed = trim(text);
  if (trimmed.empty()) return error_text(ErrorCode::Integrity, "摘要缺失（空值）——拒存（不默认 intact）");
  if (trimmed.size() != 64)
    return error_text(ErrorCode::Integrity,
                      "摘要长度错误（" + std::to_string(trimmed.size()) + " 字符，应为 64）——拒存");
  std::string out(trimmed);
  for (char& c : out) {
    if (c >= 'A' && c <= 'F') {
      c = static_cast<char>(c - 'A' + 'a');
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return error_text(ErrorCode::Integrity, "摘要含非法字符（非十六进制）——拒存");
    }
  }
  return out;
}

Result<json> write_file_verified(const fs::path& chosen, const HashedBytes& hashed, FileMode mode, FileOps& ops) {
  std::optional<fs::path> stranded;
  try {
    auto target = resolve_target(ops, chosen);
    if (!target.ok()) return std::move(target).take_error();
    auto lock = SaveLock::acquire(ops, target->folder / lock_file_name(path_text(target->path)));
    if (!lock.ok()) return std::move(lock).take_error();
    return write_verified(ops, *target, hashed.bytes, hashed.sha256, mode, &stranded);
  } catch (const std::exception& e) {
    std::string where = stranded ? "（旧文件现位于 " + path_text(*stranded) + "）" : "";
    return io("保存中断: " + std::string(e.what()) + where);
  }
}

Result<json> save_artifact_file(const fs::path& chosen, std::string_view bytes, std::string_view expected,
                                std::string_view label, FileOps& ops) {
  return save_artifact_file(chosen, HashedBytes{bytes, sha256_hex(bytes)}, expected, label, ops);
}

Result<json> save_artifact_file(const fs::path& chosen, const HashedBytes& hashed, std::string_view expected,
                                std::string_view label, FileOps& ops) {
  auto normalised = check_sha256_hex(expected);
  if (!normalised.ok()) return std::move(normalised).take_error();
  const std::string& local = hashed.sha256;
  if (local != *normalised)
    return error_text(ErrorCode::Integrity, "下载字节摘要与" + std::string(label) + "不一致——已拒存（local " +
                                                local.substr(0, 12) + "… ≠ 期望 " + normalised->substr(0, 12) + "…）");

  auto written = write_file_verified(chosen, hashed, FileMode::Kept, ops);
  if (!written.ok()) return written;
  json out = std::move(*written);
  out["expected_sha256"] = *normalised;
  out["path"] = path_text(chosen);
  out["result"] = "saved";
  out["verified_against"] = label;
  return out;
}

}  // namespace orvik::artifacts
