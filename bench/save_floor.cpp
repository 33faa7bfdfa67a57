// The floor of the artifact-save benchmark: one program that downloads the
// body and hashes it while it arrives (into a buffer reserved from the known
// length), then makes the same writes a verified save makes: a lock file
// beside the target, a temporary file written and flushed to the disk, a
// second name of the former file, the rename over the target, the folder
// flushed, the file read back and hashed, the second name and the lock
// removed. Prints the digest.
//
//   save_floor URL TARGET
#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

struct Download {
  std::string body;
  EVP_MD_CTX* hash = EVP_MD_CTX_new();
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* d = static_cast<Download*>(user);
  d->body.append(data, size * count);
  EVP_DigestUpdate(d->hash, data, size * count);
  return size * count;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  std::string line(data, size * count);
  static const std::string kLength = "content-length:";
  if (line.size() > kLength.size() && strncasecmp(line.c_str(), kLength.c_str(), kLength.size()) == 0)
    static_cast<Download*>(user)->body.reserve(std::stoul(line.substr(kLength.size())));
  return size * count;
}

std::string hex(EVP_MD_CTX* ctx) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx, digest, &length);
  std::string out;
  for (unsigned i = 0; i < length; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    out += pair;
  }
  return out;
}

bool write_all(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string read_back_digest(const std::string& path, std::size_t& length) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  char buffer[1 << 16];
  length = 0;
  for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    EVP_DigestUpdate(ctx, buffer, static_cast<std::size_t>(n));
    length += static_cast<std::size_t>(n);
  }
  if (fd >= 0) ::close(fd);
  std::string out = hex(ctx);
  EVP_MD_CTX_free(ctx);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string target = argv[2];
  const std::string folder = target.substr(0, target.rfind('/'));

  Download d;
  EVP_DigestInit_ex(d.hash, EVP_sha256(), nullptr);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, argv[1]);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &d);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &d);
  if (curl_easy_perform(curl) != CURLE_OK) return 1;
  curl_easy_cleanup(curl);
  const std::string digest = hex(d.hash);

  const std::string lock = folder + "/.save-floor-lock";
  int lock_fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (lock_fd < 0 || ::flock(lock_fd, LOCK_EX) != 0) return 1;
  const std::string temp = folder + "/.save-floor-partial";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0 || !write_all(fd, d.body) || ::fsync(fd) != 0 || ::close(fd) != 0) return 1;
  const std::string backup = folder + "/.save-floor-bak";
  bool had_target = ::link(target.c_str(), backup.c_str()) == 0;
  if (::rename(temp.c_str(), target.c_str()) != 0) return 1;
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || ::fsync(dir) != 0) return 1;
  ::close(dir);
  std::size_t length = 0;
  if (read_back_digest(target, length) != digest || length != d.body.size()) return 1;
  if (had_target) ::unlink(backup.c_str());
  ::unlink(lock.c_str());
  ::close(lock_fd);
  std::printf("%s\n", digest.c_str());
  return 0;
}
