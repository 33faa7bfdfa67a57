/*
 * Converts a mono PCM16 clip to another rate in one pass through libswresample. A SwrContext is
 * set up for the two rates, the whole clip is pushed through, and a second call drains what the
 * filter still holds. Both calls write into one buffer, sized generously beforehand and cut to the
 * real count at the end.
 */
#include "audio/resample.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <memory>

namespace orvik::interview {

namespace {

struct SwrFree {
  void operator()(SwrContext* s) const { swr_free(&s); }
};

}  // namespace

Pcm resample(const Pcm& in, int rate) {
  // An empty clip also returns here, labelled with the new rate.
  if (in.rate == rate || in.samples.empty()) return Pcm{rate, in.samples};
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  SwrContext* raw = nullptr;
  if (swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_S16, rate, &mono, AV_SAMPLE_FMT_S16, in.rate, 0, nullptr) < 0)
    throw AudioError("重采样初始化失败");
  std::unique_ptr<SwrContext, SwrFree> swr(raw);
  if (swr_init(swr.get()) < 0) throw AudioError("重采样初始化失败");

  Pcm out;
  out.rate = rate;
  const int in_count = static_cast<int>(in.samples.size());
  out.samples.resize(static_cast<std::size_t>(swr_get_out_samples(swr.get(), in_count)) + 64);
  const auto* src = reinterpret_cast<const std::uint8_t*>(in.samples.data());
  auto* dst = reinterpret_cast<std::uint8_t*>(out.samples.data());
  int made = swr_convert(swr.get(), &dst, static_cast<int>(out.samples.size()), &src, in_count);
  if (made < 0) throw AudioError("重采样失败");
  // The filter's tail.
  std::size_t total = static_cast<std::size_t>(made);
  out.samples.resize(total + static_cast<std::size_t>(swr_get_out_samples(swr.get(), 0)) + 64);
  // The resize may have moved the buffer, so dst is taken afresh, past the samples already made.
  dst = reinterpret_cast<std::uint8_t*>(out.samples.data() + total);
  int tail = swr_convert(swr.get(), &dst, static_cast<int>(out.samples.size() - total), nullptr, 0);
  if (tail > 0) total += static_cast<std::size_t>(tail);
  out.samples.resize(total);
  return out;
}

}  // namespace orvik::interview
