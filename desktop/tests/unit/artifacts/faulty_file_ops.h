#pragma once
// The real file system with chosen calls made to fail, throw or hand back
// altered bytes: the seam through which the save's failure paths are reached.
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/artifacts/file_ops.h"

namespace orvik::test {

struct Fault {
  std::string op;  // "write_all", "rename", "read_file", ...
  int call = 1;    // which call of that op, counted from 1
  int err = 5;     // errno to report (EIO)
  bool throws = false;
  // read_file only: alters what was read instead of failing.
  std::function<void(std::string&)> alter = nullptr;
};

class FaultyFileOps : public artifacts::SystemFileOps {
 public:
  explicit FaultyFileOps(std::vector<Fault> faults = {}) : faults_(std::move(faults)) {}

  // Called before the op runs; a chance for tests to pause or look around.
  std::function<void(const std::string& op)> before;
  // Paths handed to create_exclusive, in order.
  std::vector<std::filesystem::path> created;

  artifacts::FsResult<int> create_exclusive(const std::filesystem::path& path) override {
    created.push_back(path);
    if (const Fault* f = hit("create_exclusive")) return {-1, f->err};
    return SystemFileOps::create_exclusive(path);
  }
  artifacts::FsStatus write_all(int fd, std::string_view bytes) override {
    if (const Fault* f = hit("write_all")) return {f->err};
    return SystemFileOps::write_all(fd, bytes);
  }
  artifacts::FsStatus flush(int fd) override {
    if (const Fault* f = hit("flush")) return {f->err};
    return SystemFileOps::flush(fd);
  }
  artifacts::FsStatus rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (const Fault* f = hit("rename")) return {f->err};
    return SystemFileOps::rename(from, to);
  }
  artifacts::FsStatus hard_link(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (const Fault* f = hit("hard_link")) return {f->err};
    return SystemFileOps::hard_link(from, to);
  }
  artifacts::FsStatus flush_folder(const std::filesystem::path& folder) override {
    if (const Fault* f = hit("flush_folder")) return {f->err};
    return SystemFileOps::flush_folder(folder);
  }
  artifacts::FsStatus read_file(const std::filesystem::path& path, std::size_t limit,
                                const std::function<void(std::string_view)>& piece) override {
    const Fault* f = hit("read_file");
    if (f == nullptr) {
      return SystemFileOps::read_file(path, limit, [&](std::string_view bytes) {
        read_bytes += bytes.size();
        piece(bytes);
      });
    }
    if (!f->alter) return {f->err};
    std::string whole;
    auto read = SystemFileOps::read_file(path, limit, [&](std::string_view bytes) { whole += bytes; });
    if (read.ok()) {
      f->alter(whole);
      piece(whole);
    }
    return read;
  }

  // How often an op was called, and the bytes read back unaltered.
  int count(const std::string& op) const {
    auto found = calls_.find(op);
    return found == calls_.end() ? 0 : found->second;
  }
  std::size_t read_bytes = 0;

 private:
  const Fault* hit(const std::string& op) {
    if (before) before(op);
    int n = ++calls_[op];
    for (const Fault& f : faults_) {
      if (f.op != op || f.call != n) continue;
      if (f.throws) throw std::runtime_error("injected failure in " + op);
      return &f;
    }
    return nullptr;
  }

  std::vector<Fault> faults_;
  std::map<std::string, int> calls_;
};

}  // namespace orvik::test
