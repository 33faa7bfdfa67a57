#pragma once
// The unparsed bytes of one event stream, oldest first, and how far the
// parser has read into the first event among them. Taking bytes off the
// front only moves an offset; the rest moves to the front when the next
// piece is appended and the taken part outweighs it, so taking many small
// events stays linear and costs nothing per event.
#include <cstddef>
#include <string>
#include <string_view>

namespace orvik {

// The parser's reading of the first event so far, so that an event arriving
// in many pieces is read once: offsets count from the start of the unparsed
// bytes, which appending never moves.
struct SseScan {
  std::size_t at = 0;           // the next byte to read
  std::size_t line_start = 0;   // the line the end search sees
  std::size_t field_start = 0;  // the line the fields see
  bool utf8 = true;             // every byte before `at`
  std::size_t name_at = 0;
  std::size_t name_size = 0;
  bool has_id = false;
  std::size_t id_at = 0;
  std::size_t id_size = 0;
  std::size_t data_lines = 0;
  std::size_t first_data_at = 0;
  std::size_t first_data_size = 0;
  std::string joined_data;  // only once a second data line appears

  // Keeps the joined data's room for the next event.
  void restart() {
    at = line_start = field_start = 0;
    utf8 = true;
    name_at = name_size = 0;
    has_id = false;
    data_lines = 0;
    first_data_at = first_data_size = 0;
    joined_data.clear();
  }
};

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

  // The first event's bytes go; reading starts over at the next one.
  void consume(std::size_t count) {
    start_ += count;
    scan_.restart();
    if (start_ >= bytes_.size()) clear();
  }

  void clear() {
    bytes_.clear();
    start_ = 0;
    scan_.restart();
  }

  SseScan& scan() { return scan_; }

 private:
  std::string bytes_;
  std::size_t start_ = 0;
  SseScan scan_;
};

}  // namespace orvik
