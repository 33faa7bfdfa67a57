#pragma once
// Everything the routes share, and the service's limits. It outlives the
// server that serves it.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>

#include <boost/asio/thread_pool.hpp>

#include "board/board.h"
#include "durable/folder_writer.h"
#include "durable/state_folder.h"
#include "service/guard.h"
#include "service/options.h"
#include "service/sessions.h"
#include "speech/recognizer_pool.h"
#include "speech/synthesizer.h"
#include "speech/voices.h"

namespace orvik::interview {

struct Limits {
  std::size_t turn_streams = 32;                          // turn streams sending at once
  std::size_t clip_jobs = 8;                              // clips decoding or waiting for a recogniser
  std::size_t speech_sockets = 16;                        // speech websockets open at once
  std::size_t recognizers = 2;                            // decoders loaded at most (about 100 MB each)
  std::chrono::milliseconds clip_wait{10000};             // for a free recogniser
  std::chrono::milliseconds stream_wait{5000};            // the same, for a live utterance
  double clip_seconds = 120;                              // of audio in one clip
  double utterance_seconds = 60;                          // of audio in one live utterance
  std::size_t clip_bytes = 12 * 1024 * 1024 + 64 * 1024;  // a 12 MiB recording and its form
};

// A bounded number of places; a Slot holds one until it goes.
class Places {
 public:
  explicit Places(std::size_t count) : left_(static_cast<long>(count)) {}
  class Slot {
   public:
    explicit Slot(Places* places) : places_(places) {}
    Slot(Slot&& other) noexcept : places_(std::exchange(other.places_, nullptr)) {}
    Slot& operator=(Slot&&) = delete;
    ~Slot() {
      if (places_) places_->left_.fetch_add(1);
    }

   private:
    Places* places_;
  };
  // A place, or nothing when all are taken.
  std::shared_ptr<Slot> take();

 private:
  std::atomic<long> left_;
};

class ServiceState {
 public:
  // What it keeps (the interviews, the board's projects) is read back from
  // the state folder and kept in it.
  ServiceState(const ServiceOptions& options, std::shared_ptr<StateFolder> folder, Limits limits = {});
  ~ServiceState();

  // In this order so that what queued work holds (places, voices) goes last.
  const Limits limits;
  Guard guard;
  Places turn_streams;
  Places clip_jobs;
  Places speech_sockets;
  VoiceBook voices;
  Synthesizer synth;  // finishes its queue when it goes
  // What it was asked to write goes to disk before it goes; what waited on
  // it may still speak then.
  std::unique_ptr<FolderWriter> writer;  // never null
  SessionStore sessions;
  Board board;
  // Recognition and decoding run here, never on the server's threads.
  boost::asio::thread_pool work;
  std::shared_ptr<RecognizerPool> recognizers;
};

}  // namespace orvik::interview
