#include "durable/folder_writer.h"

namespace orvik::interview {

FolderWriter::FolderWriter(std::shared_ptr<StateFolder> folder, Log log)
    : folder_(std::move(folder)), log_(std::move(log)), thread_([this] { run(); }) {}

FolderWriter::~FolderWriter() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  asked_.notify_one();
  thread_.join();
}

void FolderWriter::write(const std::string& name, std::string text, Done done) {
  ask(name, std::move(text), std::move(done));
}

void FolderWriter::remove(const std::string& name, Done done) { ask(name, std::nullopt, std::move(done)); }

void FolderWriter::after_pending(Done done) {
  {
    std::lock_guard lock(mutex_);
    // A name no file has (a file's is never empty nor begins with a
    // newline), one of its own so that no later request joins it.
    const std::string name = "\n" + std::to_string(barriers_++);
    order_.push_back(name);
    pending_.emplace(name, Change{std::nullopt, {std::move(done)}, true});
  }
  asked_.notify_one();
}

void FolderWriter::ask(const std::string& name, std::optional<std::string> text, Done done) {
  {
    std::lock_guard lock(mutex_);
    auto [it, fresh] = pending_.try_emplace(name);
    if (fresh) order_.push_back(name);
    it->second.text = std::move(text);
    if (done) it->second.waiting.push_back(std::move(done));
  }
  asked_.notify_one();
}

void FolderWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    asked_.wait(lock, [this] { return ending_ || !order_.empty(); });
    if (order_.empty()) return;  // ending, and nothing left
    const std::string name = std::move(order_.front());
    order_.pop_front();
    Change change = std::move(pending_.at(name));
    pending_.erase(name);
    const bool was_failing = failing_;
    lock.unlock();

    if (!change.barrier) {
      Status written = change.text ? folder_->write(name, *change.text) : folder_->remove(name);
      if (!written && !was_failing) {
        log_("cannot keep " + (folder_->path() / name).string() + ": " + written.error() +
             " (kept in memory only until writing works again)");
      } else if (written && was_failing) {
        log_("writes to " + folder_->path().string() + " work again");
      }
      lock.lock();
      failing_ = !written;
      lock.unlock();
    }
    for (Done& done : change.waiting) done();
    lock.lock();
  }
}

}  // namespace orvik::interview
