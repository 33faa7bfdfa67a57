/*
 * Turns the bytes of a recorded clip into one run of samples at the caller's rate, with a limit on
 * its length. WAV input goes through its own reader and the resampler; other input goes through
 * FFmpeg, which reads it from memory by way of two callbacks. There, packets of one audio stream
 * become frames, and each frame is converted to mono 16-bit samples and appended. At the end the
 * decoder is emptied first and the resampler second, since the decoder's last frames still pass
 * through the resampler. Failures that end the decoding are thrown as AudioError.
 */
#include "audio/decode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "audio/resample.h"
#include "audio/wav.h"

namespace orvik::interview {

namespace {

// Only containers a recorder writes. Playlist-like demuxers would open
// further inputs named inside the clip, so none of them is allowed, and no
// protocol is either.
constexpr const char* kDemuxers = "matroska,webm,ogg,mov,mp4,m4a,3gp,3g2,mj2,mp3,flac,aac,wav";

// A view, not a copy: the caller's bytes must live as long as the decoder. `at` stays between 0
// and the size.
struct MemoryInput {
  std::string_view bytes;
  std::size_t at = 0;
};

int read_input(void* opaque, std::uint8_t* buffer, int size) {
  auto* in = static_cast<MemoryInput*>(opaque);
  const std::size_t left = in->bytes.size() - in->at;
  // The end has to be reported by this code; a return of 0 does not mean end of file to FFmpeg.
  if (left == 0) return AVERROR_EOF;
  const std::size_t n = std::min(left, static_cast<std::size_t>(size));
  std::memcpy(buffer, in->bytes.data() + in->at, n);
  in->at += n;
  return static_cast<int>(n);
}

std::int64_t seek_input(void* opaque, std::int64_t offset, int whence) {
  auto* in = static_cast<MemoryInput*>(opaque);
  const auto size = static_cast<std::int64_t>(in->bytes.size());
  std::int64_t to;
  // AVSEEK_FORCE is a flag mixed into `whence`, so it is cleared before the mode is compared.
  switch (whence & ~AVSEEK_FORCE) {
    // A question about the size, answered without moving the position.
    case AVSEEK_SIZE: return size;
    case SEEK_SET: to = offset; break;
    case SEEK_CUR: to = static_cast<std::int64_t>(in->at) + offset; break;
    case SEEK_END: to = size + offset; break;
    default: return -1;
  }
  // The end itself is allowed, and the next read then reports end of file. In a clip of 100 bytes,
  // SEEK_END with -20 gives 80, while +1 gives 101 and is refused with the position unchanged.
  if (to < 0 || to > size) return -1;
  in->at = static_cast<std::size_t>(to);
  return to;
}

struct IoFree {
  void operator()(AVIOContext* io) const {
    // Freed through the context because FFmpeg may have replaced the buffer it was given, and
    // freeing the context does not free it.
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
struct FormatFree {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct SwrFree {
  void operator()(SwrContext* s) const { swr_free(&s); }
};

// A channel layout that frees what it holds (a custom one has a map).
struct ChannelLayout {
  ChannelLayout() = default;
  ChannelLayout(const ChannelLayout&) = delete;
  ChannelLayout& operator=(const ChannelLayout&) = delete;
  ~ChannelLayout() { av_channel_layout_uninit(&value); }
  AVChannelLayout value{};
};

// Adds FFmpeg's own text for the code to the step that failed; callers rely on it not returning.
[[noreturn]] void fail(const std::string& what, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  throw AudioError("无法解码录音（" + what + "：" + text + "）");
}

class Decoder {
 public:
  Decoder(std::string_view bytes, int rate, double max_seconds)
      : input_{bytes}, rate_(rate), max_samples_(static_cast<std::size_t>(max_seconds * rate)) {}

  // Works once for each decoder, since the input is read to its end and the result is moved out.
  Pcm run() {
    open();
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!packet || !frame) throw AudioError("无法解码录音（内存不足）");
    int rc;
    while ((rc = av_read_frame(format_.get(), packet.get())) >= 0) {
      if (packet->stream_index == stream_) {
        // A damaged packet is skipped, as a player would.
        if (avcodec_send_packet(codec_.get(), packet.get()) >= 0) drain(frame.get());
      }
      av_packet_unref(packet.get());
    }
    // The loop also stops on a real read error, and a clip cut off that way is refused instead of
    // returned in part.
    if (rc != AVERROR_EOF) fail("读取", rc);
    // An empty packet tells the decoder that the input is over, so it gives up the frames it was
    // holding back.
    avcodec_send_packet(codec_.get(), nullptr);
    drain(frame.get());
    flush_resampler();
    if (out_.samples.empty()) throw AudioError("无法解码录音（没有音频数据）");
    return std::move(out_);
  }

 private:
  void open() {
    constexpr int kBuffer = 64 * 1024;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBuffer));
    if (!buffer) throw AudioError("无法解码录音（内存不足）");
    AVIOContext* io = avio_alloc_context(buffer, kBuffer, 0, &input_, read_input, nullptr, seek_input);
    if (!io) {
      av_free(buffer);
      throw AudioError("无法解码录音（内存不足）");
    }
    // Owned from here on, so each later throw frees both the context and its buffer.
    io_.reset(io);

    AVFormatContext* format = avformat_alloc_context();
    if (!format) throw AudioError("无法解码录音（内存不足）");
    format->pb = io_.get();
    // Marks the I/O context as ours, so closing the format leaves it for io_ to free.
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "format_whitelist", kDemuxers, 0);
    av_dict_set(&opts, "protocol_whitelist", "none", 0);
    int rc = avformat_open_input(&format, nullptr, nullptr, &opts);  // frees `format` on failure
    av_dict_free(&opts);
    if (rc < 0) fail("无法识别的容器", rc);
    // Taken over only after a successful open, or a failure would free it twice.
    format_.reset(format);
    if ((rc = avformat_find_stream_info(format_.get(), nullptr)) < 0) fail("流信息", rc);

    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream_ < 0 || !codec) throw AudioError("无法解码录音（没有可解码的音频流）");
    // The other streams, such as video, are dropped by the demuxer where it can; run() still
    // checks the index of each packet.
    for (unsigned i = 0; i < format_->nb_streams; ++i)
      if (static_cast<int>(i) != stream_) format_->streams[i]->discard = AVDISCARD_ALL;

    codec_.reset(avcodec_alloc_context3(codec));
    if (!codec_) throw AudioError("无法解码录音（内存不足）");
    if ((rc = avcodec_parameters_to_context(codec_.get(), format_->streams[stream_]->codecpar)) < 0)
      fail("解码参数", rc);
    if ((rc = avcodec_open2(codec_.get(), codec, nullptr)) < 0) fail("打开解码器", rc);
  }

  // One packet may give no frame, one or several. The loop ends on any negative result, whether
  // the decoder wants more input, is finished or has met damaged data.
  void drain(AVFrame* frame) {
    while (avcodec_receive_frame(codec_.get(), frame) >= 0) {
      convert(frame);
      av_frame_unref(frame);
    }
  }

  void convert(const AVFrame* frame) {
    ChannelLayout layout;
    // A stream that names only its channel count gets the usual layout.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
      av_channel_layout_default(&layout.value, frame->ch_layout.nb_channels);
    else if (av_channel_layout_copy(&layout.value, &frame->ch_layout) < 0)
      throw AudioError("无法解码录音（声道布局不支持）");
    // Frames of one stream may change their rate, channels or sample format
    // (a clip glued from two recordings), and the resampler reads each frame
    // as the one it was built for: a change ends it and builds a new one.
    if (!swr_ || frame->sample_rate != in_rate_ || frame->format != in_format_ ||
        av_channel_layout_compare(&layout.value, &in_layout_.value) != 0) {
      // The old resampler still holds a few samples; they are taken out before it is replaced, so
      // they stay in order ahead of the new frame.
      flush_resampler();
      open_resampler(frame, layout);
    }
    // extended_data and not data, because planar audio with many channels has more pointers than
    // data can hold.
    append(frame->extended_data, frame->nb_samples);
  }

  void open_resampler(const AVFrame* frame, ChannelLayout& layout) {
    swr_.reset();
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* raw = nullptr;
    const int rc = swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_S16, rate_, &layout.value,
                                       static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    // What the resampler was built for is recorded only together with a working one; if any step
    // fails, `raw` is freed here, as nothing owns it yet.
    if (rc < 0 || swr_init(raw) < 0 || av_channel_layout_copy(&in_layout_.value, &layout.value) < 0) {
      swr_free(&raw);
      throw AudioError("无法解码录音（声道或采样格式不支持）");
    }
    swr_.reset(raw);
    in_rate_ = frame->sample_rate;
    in_format_ = frame->format;
  }

  void flush_resampler() {
    // No input and a count of 0 ask the resampler for what it has left. Before the first frame
    // there is none, and nothing happens.
    if (swr_) append(nullptr, 0);
  }

  void append(const std::uint8_t* const* in, int count) {
    // An upper bound on what may come out, including samples held from earlier calls.
    const int room = swr_get_out_samples(swr_.get(), count);
    if (room <= 0) return;
    const std::size_t at = out_.samples.size();
    // Checked before the memory is taken. The bound may be too high, so it gets one second of
    // slack: at 16000 and 10 seconds it may reach 176000, while the exact check at the end still
    // refuses more than 160000.
    if (at + static_cast<std::size_t>(room) > max_samples_ + static_cast<std::size_t>(rate_))
      throw AudioError("录音过长");
    out_.samples.resize(at + static_cast<std::size_t>(room));
    auto* dst = reinterpret_cast<std::uint8_t*>(out_.samples.data() + at);
    const int made = swr_convert(swr_.get(), &dst, room, const_cast<const std::uint8_t**>(in), count);
    // Cuts the space back to what was really made; an error is negative and adds nothing.
    out_.samples.resize(at + static_cast<std::size_t>(std::max(made, 0)));
    if (out_.samples.size() > max_samples_) throw AudioError("录音过长");
  }

  MemoryInput input_;
  int rate_;
  std::size_t max_samples_;
  // Uses rate_, so it must stay declared after it: members are set up in order of declaration.
  Pcm out_{rate_, {}};
  int stream_ = -1;
  // What the resampler was built for.
  int in_rate_ = 0;
  int in_format_ = AV_SAMPLE_FMT_NONE;
  ChannelLayout in_layout_;
  // These are destroyed from the last to the first, so the format is closed while the I/O context
  // it points to still exists, and that one goes before input_.
  std::unique_ptr<AVIOContext, IoFree> io_;
  std::unique_ptr<AVFormatContext, FormatFree> format_;
  std::unique_ptr<AVCodecContext, CodecFree> codec_;
  std::unique_ptr<SwrContext, SwrFree> swr_;
};

}  // namespace

Pcm decode_recording(std::string_view bytes, int rate, double max_seconds) {
  // Clients' broken files are answered, not logged.
  static std::once_flag quiet;
  // The level holds for the whole process, so it is set once, even when several threads decode at
  // the same time.
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
  if (bytes.empty()) throw AudioError("录音为空");
  // Looks at the bytes themselves, so a WAV clip never reaches FFmpeg here. The length limit is
  // passed to the reader and so applies before resampling.
  if (looks_like_wav(bytes)) return resample(read_wav(bytes, max_seconds), rate);
  return Decoder(bytes, rate, max_seconds).run();
}

}  // namespace orvik::interview
