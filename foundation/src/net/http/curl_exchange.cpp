/*
 * Runs one HTTP transfer on a curl multi handle of its own and lets the caller pull the reply.
 * open_curl_exchange drives the transfer until the final headers are in, and each read() then
 * drives it on until body bytes, the end or a failure. curl_first_read uses the same machinery but
 * returns the first raw bytes of the reply. The curl callbacks run inside drive() or a resuming
 * read(), on the caller's thread, and fill the members that the waiting conditions look at. Only
 * abort() is meant to come from another thread: it sets an atomic flag and wakes the wait.
 */
#include "net/http/curl_exchange.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

#include "core/ascii_case.h"
#include "runtime/task_pool.h"

namespace orvik::http {

namespace {

bool has_header(const Request& request, std::string_view name) {
  return std::any_of(request.headers.begin(), request.headers.end(),
                     [&](const Header& h) { return equals_ignoring_ascii_case(h.name, name); });
}

// Close-on-exec from the moment it exists (curl makes its own without): the
// web view starts processes of its own, a new web process after one ended,
// and one that inherited the socket would hold the connection open past
// its end.
curl_socket_t open_socket(void*, curlsocktype, curl_sockaddr* address) {
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // Line ends are trimmed on the right because curl hands over header lines with their CR LF. It
  // also lets on_header recognise the blank line that ends a head.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// Serves one transfer: start() or read_first() is called once, and read() only after start()
// succeeded. Curl holds this object's address as callback data, so it must stay in place while the
// handles live.
class CurlExchange final : public Exchange {
 public:
  CurlExchange() = default;
  ~CurlExchange() override {
    // The easy handle leaves the multi handle before either is cleaned up. The header list goes
    // last, because curl keeps a pointer to it and makes no copy. Each pointer is tested because
    // configure() can stop halfway.
    if (multi_ != nullptr && easy_ != nullptr) curl_multi_remove_handle(multi_, easy_);
    if (easy_ != nullptr) curl_easy_cleanup(easy_);
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
    if (header_list_ != nullptr) curl_slist_free_all(header_list_);
  }

  std::optional<TransportError> start(const Request& request, std::chrono::seconds limit,
                                      std::optional<std::chrono::milliseconds> connect_limit,
                                      std::optional<Client::LowSpeed> low_speed) {
    if (auto failed = configure(request, limit, connect_limit, low_speed)) return failed;
    curl_multi_add_handle(multi_, easy_);

    drive([this] { return head_complete_; });
    // The head is looked at before the result: a transfer that broke after its headers still
    // opens, and read() reports the failure once the bytes received are handed out.
    if (head_complete_) return std::nullopt;
    if (result_ != CURLE_OK) return failure(result_, FailureStage::BeforeStatus);
    return error(FailureStage::BeforeStatus, multi_error_.empty() ? "reply ended before its headers" : multi_error_);
  }

  std::variant<std::string, TransportError> read_first(const Request& request, std::chrono::seconds limit,
                                                       std::optional<std::chrono::milliseconds> connect_limit,
                                                       FirstRead first) {
    if (auto failed = configure(request, limit, connect_limit, std::nullopt)) return *failed;
    // Must be set before the transfer runs, since the callbacks use it to choose raw capture over
    // the normal parsing and buffering.
    first_ = first;
    // The peer's own bytes: no proxy in between, no head required, chunks
    // left as they were sent.
    curl_easy_setopt(easy_, CURLOPT_PROXY, "");
    // Lets a reply without a status line through to on_body instead of failing the transfer.
    curl_easy_setopt(easy_, CURLOPT_HTTP09_ALLOWED, 1L);
    curl_easy_setopt(easy_, CURLOPT_HTTP_TRANSFER_DECODING, 0L);
    // Curl calls this once the connection stands and just before the request is sent, so
    // connecting does not use up the time allowed for the reply.
    curl_easy_setopt(easy_, CURLOPT_PREREQFUNCTION, &CurlExchange::on_request_out);
    curl_easy_setopt(easy_, CURLOPT_PREREQDATA, this);
    curl_multi_add_handle(multi_, easy_);

    drive([this] { return !first_bytes_.empty(); });
    // Bytes that arrived in time win over a transfer that failed after them.
    if (!first_bytes_.empty()) return std::move(first_bytes_);
    if (reply_late_)
      return *error(FailureStage::BeforeStatus, "no reply within " + std::to_string(first.within.count()) + " ms");
    if (result_ != CURLE_OK) return *failure(result_, FailureStage::BeforeStatus);
    return *error(FailureStage::BeforeStatus, multi_error_.empty() ? "reply ended before it began" : multi_error_);
  }

  const ResponseHead& head() const override { return head_; }

  ReadResult read() override {
    if (paused_ && pending_.empty()) {
      // Cleared before resuming, because curl may deliver the kept piece from within
      // curl_easy_pause, and on_body may then pause again. Clearing it afterwards would lose that
      // new pause and leave the transfer stuck.
      paused_ = false;
      curl_easy_pause(easy_, CURLPAUSE_CONT);
    }
    drive([this] { return !pending_.empty(); });
    // An abort wins over bytes still buffered, which are then not handed out.
    if (aborted_.load()) return *error(FailureStage::WhileBody, "aborted", true);
    // Buffered bytes go out before any end or error is reported, so a broken body still yields all
    // that arrived.
    if (!pending_.empty()) {
      Chunk chunk{std::move(pending_)};
      // A moved-from string has no specified content, and the next drive() depends on this one
      // being empty.
      pending_.clear();
      return chunk;
    }
    if (result_ == CURLE_OK && multi_error_.empty()) return End{};
    // A failing multi handle leaves result_ at CURLE_OK, so only the text in multi_error_ tells
    // this case from a normal end.
    if (result_ == CURLE_OK) return *error(FailureStage::WhileBody, multi_error_);
    return *failure(result_, FailureStage::WhileBody);
  }

  void abort() override {
    // The flag is set before the wakeup so that the woken loop sees it. A wakeup sent when no poll
    // is waiting makes the next poll return at once, so an abort between two polls is not missed.
    aborted_.store(true);
    curl_multi_wakeup(multi_);
  }

 private:
  // Creates both handles and sets all options the two entry points share. It must finish before
  // the easy handle joins the multi handle; on an early return the destructor frees what was made.
  std::optional<TransportError> configure(const Request& request, std::chrono::seconds limit,
                                          std::optional<std::chrono::milliseconds> connect_limit,
                                          std::optional<Client::LowSpeed> low_speed) {
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    if (easy_ == nullptr || multi_ == nullptr) return error(FailureStage::BeforeStatus, "cannot create a transfer");
    // failure() reads this buffer even when curl wrote nothing into it, and the array has no
    // initial value.
    error_buffer_[0] = '\0';
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_buffer_);
    // Keeps curl from using signals for its timeouts, which is unsafe in a process with several
    // threads.
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_OPENSOCKETFUNCTION, &open_socket);
    // A redirect is handed to the caller as an ordinary reply with its 3xx status.
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    // Without this, a proxy's answer to CONNECT would reach on_header and its 200 would pass for
    // the head of the real reply.
    curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Covers the whole transfer, body included, and not just the wait for the headers.
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, limit_millis(limit));
    if (connect_limit) curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, limit_millis(*connect_limit));
    if (low_speed) {
      curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, low_speed->bytes_per_second);
      curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, static_cast<long>(low_speed->window.count()));
    }
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlExchange::on_header);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlExchange::on_body);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    if (CURLcode rc = curl_easy_setopt(easy_, CURLOPT_URL, request.url.c_str()); rc != CURLE_OK)
      return failure(rc, FailureStage::BeforeStatus);
    set_method(request);
    set_headers(request);
    return std::nullopt;
  }

  static long limit_millis(std::chrono::seconds limit) {
    // A negative count becomes a huge unsigned one and ends at LONG_MAX. The bound is checked
    // before the conversion, so multiplying by 1000 cannot overflow: 30 s gives 30000.
    auto seconds = static_cast<unsigned long long>(limit.count());
    if (seconds > static_cast<unsigned long long>(LONG_MAX / 1000)) return LONG_MAX;
    return limit_millis(std::chrono::milliseconds(limit));
  }
  static long limit_millis(std::chrono::milliseconds limit) {
    // curl reads 0 as "no limit"; a limit of 0 must end at once instead.
    auto millis = static_cast<unsigned long long>(limit.count());
    if (millis == 0) return 1;
    if (millis > static_cast<unsigned long long>(LONG_MAX)) return LONG_MAX;
    return static_cast<long>(millis);
  }

  // Setting post fields already makes curl send a POST, so that method needs no option of its own.
  // For others, such as PUT, the custom name replaces the method word while the body travels the
  // same way.
  void set_method(const Request& request) {
    if (request.method == "GET" && !request.body) {
      curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
      curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
    } else if (request.method != "POST") {
      curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.body) {
      // The size must be set first: curl copies the body during the next call and would otherwise
      // measure it as a C string, cutting it at a zero byte.
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
      curl_easy_setopt(easy_, CURLOPT_COPYPOSTFIELDS, request.body->data());
    } else if (request.method == "POST") {
      // An empty body is given explicitly, as curl would otherwise ask its read callback for one.
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
      curl_easy_setopt(easy_, CURLOPT_COPYPOSTFIELDS, "");
    }
  }

  // Only the caller's headers: curl's own Accept, Expect and form content
  // type are switched off ("Name:" removes a header, "Name;" sends it empty).
  void set_headers(const Request& request) {
    auto add = [this](const std::string& line) { header_list_ = curl_slist_append(header_list_, line.c_str()); };
    for (const auto& header : request.headers)
      add(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
    if (!has_header(request, "Accept")) add("Accept:");
    if (!has_header(request, "Expect")) add("Expect:");
    if (!has_header(request, "Content-Type")) add("Content-Type:");
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, header_list_);
  }

  // Runs the transfer until `ready` holds, it ends, or abort() is called. The
  // wait in curl_multi_poll is cut short by curl_multi_wakeup.
  // The whole wait is a blocking region: a command worker waiting here is
  // replaced in its pool, so no network wait holds one.
  template <class Ready>
  void drive(Ready ready) {
    // Leaves before the blocking region is entered when there is nothing to wait for, such as a
    // read with bytes already buffered.
    if (finished_ || ready() || aborted_.load()) return;
    BlockingRegion waiting;
    while (!finished_ && !ready() && !aborted_.load()) {
      int running = 0;
      // The callbacks run inside this call, so ready() can change from one pass to the next. A
      // failure here concerns the multi handle, and no CURLMSG_DONE is awaited after it.
      if (CURLMcode mc = curl_multi_perform(multi_, &running); mc != CURLM_OK) {
        multi_error_ = curl_multi_strerror(mc);
        finished_ = true;
        break;
      }
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
        if (msg->msg == CURLMSG_DONE) {
          result_ = msg->data.result;
          finished_ = true;
        }
      }
      // Checked again before polling, since the call above may have brought what the caller waits
      // for and the poll could then sleep for up to a second.
      if (finished_ || ready() || aborted_.load()) break;
      int wait_ms = 1000;
      if (reply_deadline_) {
        // Rounded up so that 0.4 ms left counts as 1 ms and not as already expired.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(*reply_deadline_ - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
          reply_late_ = true;
          break;
        }
        wait_ms = static_cast<int>(std::min<long long>(wait_ms, left.count()));
      }
      curl_multi_poll(multi_, nullptr, 0, wait_ms, nullptr);
    }
  }

  static int on_request_out(void* user, char*, char*, int, int) {
    auto* self = static_cast<CurlExchange*>(user);
    self->reply_deadline_ = std::chrono::steady_clock::now() + self->first_->within;
    return CURL_PREREQFUNC_OK;
  }

  // The first read's bytes as they came, up to the cap.
  void keep_first(std::string_view bytes) {
    // Bytes read only after the limit are late, however long ago they came:
    // a thread woken late must not judge a reply on time.
    if (first_bytes_.empty() && reply_deadline_ && std::chrono::steady_clock::now() > *reply_deadline_) {
      reply_late_ = true;
      return;
    }
    // With a cap of 10 and 7 bytes held, at most 3 more are kept. The min keeps the unsigned
    // subtraction from wrapping.
    first_bytes_.append(bytes.substr(0, first_->cap - std::min(first_->cap, first_bytes_.size())));
  }

  // Curl calls this for each complete header line, the status line and the closing blank line
  // included. Returning anything but the full length would make curl fail the transfer.
  static size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<CurlExchange*>(user);
    std::string_view line(data, size * count);
    if (self->first_) self->keep_first(line);
    if (self->head_complete_) return line.size();  // trailers
    if (line.rfind("HTTP/", 0) == 0) {
      // Each status line starts a new head, so headers of an interim 1xx reply do not mix with
      // those of the final one.
      self->head_.headers.clear();
    } else if (trim_blanks(line).empty()) {
      long status = 0;
      curl_easy_getinfo(self->easy_, CURLINFO_RESPONSE_CODE, &status);
      // The blank line after a 1xx reply does not complete the head: after 100 the wait goes on
      // until, say, 200 arrives. A status of 0 means curl has no code to give.
      if (status >= 200 || status == 0) {
        self->head_.status = status;
        self->head_complete_ = true;
      }
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      self->head_.headers.push_back(
          Header{std::string(line.substr(0, colon)), std::string(trim_blanks(line.substr(colon + 1)))});
    }
    return line.size();
  }

  // A reader that falls behind pauses the transfer instead of buffering
  // without bound; curl keeps the refused piece and hands it over again.
  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<CurlExchange*>(user);
    if (self->first_) {
      self->keep_first(std::string_view(data, size * count));
      // Reports the whole piece as taken even when the cap or the deadline dropped some of it,
      // because a smaller count would be a write error to curl.
      return size * count;
    }
    // Tested before appending, so the buffer can pass the limit by one piece: with 65535 bytes
    // held, the next piece is still taken whole.
    if (self->pending_.size() >= kPendingLimit) {
      self->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    self->pending_.append(data, size * count);
    return size * count;
  }

  std::optional<TransportError> failure(CURLcode code, FailureStage stage) const {
    std::string message = curl_easy_strerror(code);
    // Adds the detail curl left in the buffer, unless it is the same text as the general message.
    if (error_buffer_[0] != '\0' && message != error_buffer_) message += std::string(" (") + error_buffer_ + ")";
    return error(stage, message);
  }

  // The optional is always filled; it has this type so that start() and configure() can return it
  // as it is, while other callers dereference it directly.
  static std::optional<TransportError> error(FailureStage stage, std::string message, bool aborted = false) {
    return TransportError{stage, std::move(message), aborted};
  }

  static constexpr std::size_t kPendingLimit = 64 * 1024;

  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* header_list_ = nullptr;
  char error_buffer_[CURL_ERROR_SIZE];
  ResponseHead head_;
  bool head_complete_ = false;
  std::string pending_;
  bool paused_ = false;
  bool finished_ = false;
  // CURLE_OK also stands here before the transfer has ended, so it means success only together
  // with finished_ and an empty multi_error_.
  CURLcode result_ = CURLE_OK;
  std::string multi_error_;
  std::atomic<bool> aborted_{false};
  // Client::first_read only.
  std::optional<FirstRead> first_;
  std::string first_bytes_;
  // Empty until the request is about to go out; while it is empty, drive() and keep_first() apply
  // no reply limit.
  std::optional<std::chrono::steady_clock::time_point> reply_deadline_;
  bool reply_late_ = false;
};

}  // namespace

std::optional<std::string> curl_init_problem() {
  // The first result is kept for the life of the process, so a failed start is reported to every
  // later call and not tried again.
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);  // once, thread-safe
  if (result == CURLE_OK) return std::nullopt;
  return std::string(curl_easy_strerror(result));
}

std::variant<std::unique_ptr<Exchange>, TransportError> open_curl_exchange(
    const Request& request, std::chrono::seconds limit, std::optional<std::chrono::milliseconds> connect_limit,
    std::optional<Client::LowSpeed> low_speed) {
  if (auto problem = curl_init_problem()) return TransportError{FailureStage::BeforeStatus, *problem, false};
  auto exchange = std::make_unique<CurlExchange>();
  // On failure the unique_ptr destroys the exchange, which releases its curl handles before the
  // caller sees the error.
  if (auto failed = exchange->start(request, limit, connect_limit, low_speed)) return *failed;
  return std::unique_ptr<Exchange>(std::move(exchange));
}

std::variant<std::string, TransportError> curl_first_read(const Request& request, std::chrono::seconds limit,
                                                          std::optional<std::chrono::milliseconds> connect_limit,
                                                          FirstRead first) {
  if (auto problem = curl_init_problem()) return TransportError{FailureStage::BeforeStatus, *problem, false};
  // The exchange lives only for this call, so the transfer is torn down on return even if the peer
  // is still sending.
  CurlExchange exchange;
  return exchange.read_first(request, limit, connect_limit, first);
}

}  // namespace orvik::http
