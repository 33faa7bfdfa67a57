#pragma once
// The unparsed bytes of one event stream, oldest first. Bytes are taken off
// the front by moving an offset; the storage is compacted only when the
// taken part outweighs the rest, so taking many small events stays linear.
#include <cstddef>
#include <string>
#include <string_view>

namespace orvik {

class SseBuffer {
 public:
  void append(std::string_view bytes) { bytes_.append(bytes); }
  std::string_view view() const { return std::string_view(bytes_).substr(start_); }
  std::size_t size() const { return bytes_.size() - start_; }
  bool empty() const { return size() == 0; }

  void consume(std::size_t count) {
    start_ += count;
    if (start_ >= bytes_.size()) {
      clear();
    } else if (start_ >= kCompactAt && start_ * 2 >= bytes_.size()) {
      bytes_.erase(0, start_);
      start_ = 0;
    }
  }

  void clear() {
    bytes_.clear();
    start_ = 0;
  }

 private:
  static constexpr std::size_t kCompactAt = 64 * 1024;
  std::string bytes_;
  std::size_t start_ = 0;
};

}  // namespace orvik
