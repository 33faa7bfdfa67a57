#pragma once
// The unparsed bytes of one event stream, oldest first. Taking bytes off the
// front only moves an offset; the rest moves to the front when the next
// piece is appended and the taken part outweighs it, so taking many small
// events stays linear and costs nothing per event.
#include <cstddef>
#include <string>
#include <string_view>

namespace orvik {

class SseBuffer {
 public:
  void append(std::string_view bytes) {
    if (start_ > 0 && start_ >= size()) {
      bytes_.erase(0, start_);
      start_ = 0;
    }
    bytes_.append(bytes);
  }
  std::string_view view() const { return std::string_view(bytes_).substr(start_); }
  std::size_t size() const { return bytes_.size() - start_; }
  bool empty() const { return size() == 0; }

  void consume(std::size_t count) {
    start_ += count;
    if (start_ >= bytes_.size()) clear();
  }

  void clear() {
    bytes_.clear();
    start_ = 0;
  }

 private:
  std::string bytes_;
  std::size_t start_ = 0;
};

}  // namespace orvik
