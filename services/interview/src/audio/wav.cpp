/*
 * Reads RIFF WAVE bytes into mono PCM16 and writes such a clip back as a file. Reading walks the
 * chunks in order: read_format checks the fmt chunk and yields a Format, and the first data chunk
 * is then decoded with it, frame by frame, through sample_at, an average over the channels and
 * to_pcm16. The fmt chunk must come before the data chunk. Malformed or unsupported input ends in
 * AudioError.
 */
#include "audio/wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace orvik::interview {

namespace {

// Callers make sure that four bytes exist at `at`. The bytes 80 3E 00 00 give 0x3E80, which is
// 16000.
std::uint32_t le32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

std::uint16_t le16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

struct Format {
  enum class Kind { integer, floating } kind = Kind::integer;
  int channels = 0;
  int rate = 0;
  int bits = 0;
};

Format read_format(std::string_view chunk) {
  if (chunk.size() < 16) throw AudioError("WAV 的 fmt 块不完整");
  std::uint16_t tag = le16(chunk, 0);
  Format f;
  f.channels = le16(chunk, 2);
  // A rate above the int range turns negative here and fails the range check below.
  f.rate = static_cast<int>(le32(chunk, 4));
  f.bits = le16(chunk, 14);
  if (tag == 0xFFFE) {  // WAVE_FORMAT_EXTENSIBLE: the sub-format GUID begins with the tag
    // The tag sits at offset 24, so 26 bytes are enough to read it.
    if (chunk.size() < 26) throw AudioError("WAV 的扩展格式块不完整");
    tag = le16(chunk, 24);
  }
  if (tag == 1) {
    f.kind = Format::Kind::integer;
    // Whole-byte depths only: read_wav divides by the frame size in bytes, which must not be zero.
    if (f.bits != 8 && f.bits != 16 && f.bits != 24 && f.bits != 32) throw AudioError("WAV 位深不支持");
  } else if (tag == 3) {
    f.kind = Format::Kind::floating;
    if (f.bits != 32 && f.bits != 64) throw AudioError("WAV 浮点位深不支持");
  } else {
    throw AudioError("WAV 编码不支持（仅 PCM 与浮点）");
  }
  if (f.channels < 1 || f.channels > 16) throw AudioError("WAV 声道数不支持");
  if (f.rate < 1000 || f.rate > 384000) throw AudioError("WAV 采样率不支持");
  return f;
}

// One sample on the scale -1..1.
double sample_at(std::string_view data, std::size_t at, const Format& f) {
  const auto* p = reinterpret_cast<const unsigned char*>(data.data() + at);
  if (f.kind == Format::Kind::floating) {
    if (f.bits == 32) {
      float v;
      std::memcpy(&v, p, 4);
      // NaN and infinity become silence, so one such sample cannot spoil the average or reach
      // lround.
      return std::isfinite(v) ? v : 0.0;
    }
    double v;
    std::memcpy(&v, p, 8);
    return std::isfinite(v) ? v : 0.0;
  }
  switch (f.bits) {
    case 8: return (static_cast<int>(p[0]) - 128) / 128.0;
    case 16: return static_cast<std::int16_t>(p[0] | p[1] << 8) / 32768.0;
    case 24: {
      // The three bytes fill the top of the word so that the sign lands in bit 31: FF FF FF
      // becomes 0xFFFFFF00, or -256, which is -1/8388608 of full scale.
      std::int32_t v =
          static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 | static_cast<std::uint32_t>(p[1]) << 16 |
                                    static_cast<std::uint32_t>(p[2]) << 24);
      return v / 2147483648.0;
    }
    default: {
      std::int32_t v;
      std::memcpy(&v, p, 4);
      return v / 2147483648.0;
    }
  }
}

// The inverse of the 16-bit read above, so PCM16 comes through unchanged.
std::int16_t to_pcm16(double v) {
  // Full scale 1.0 gives 32768, one more than PCM16 holds, and is clamped to 32767.
  return static_cast<std::int16_t>(std::clamp<long>(std::lround(v * 32768.0), -32768, 32767));
}

}  // namespace

bool looks_like_wav(std::string_view bytes) {
  return bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WAVE";
}

Pcm read_wav(std::string_view bytes, double max_seconds) {
  if (!looks_like_wav(bytes)) throw AudioError("不是 WAV 文件");
  std::optional<Format> format;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    std::string_view id = bytes.substr(at, 4);
    std::size_t size = le32(bytes, at + 4);
    std::size_t body = at + 8;
    std::size_t available = bytes.size() - body;
    if (id == "fmt ") {
      if (size > available) throw AudioError("WAV 的 fmt 块不完整");
      format = read_format(bytes.substr(body, size));
    } else if (id == "data") {
      if (!format) throw AudioError("WAV 缺少 fmt 块");
      // A recorder that never went back to fill in the size leaves it too
      // large; what is there is the data.
      std::string_view data = bytes.substr(body, std::min(size, available));
      const std::size_t frame = static_cast<std::size_t>(format->channels) * (format->bits / 8);
      // An incomplete last frame is dropped: 1003 bytes of 16-bit stereo are 250 frames.
      const std::size_t frames = data.size() / frame;
      // Checked before the reserve, so an overlong clip costs no memory.
      if (static_cast<double>(frames) > max_seconds * format->rate) throw AudioError("录音过长");
      Pcm pcm;
      pcm.rate = format->rate;
      pcm.samples.reserve(frames);
      for (std::size_t i = 0; i < frames; ++i) {
        double sum = 0.0;
        for (int c = 0; c < format->channels; ++c)
          sum += sample_at(data, i * frame + static_cast<std::size_t>(c) * (format->bits / 8), *format);
        pcm.samples.push_back(to_pcm16(sum / format->channels));
      }
      return pcm;
    }
    if (size > available) break;
    // Chunks start at even offsets, so an odd size is followed by one padding byte.
    at = body + size + (size & 1);
  }
  throw AudioError("WAV 缺少音频数据");
}

std::string write_wav(const Pcm& pcm) {
  const std::uint32_t data_bytes = static_cast<std::uint32_t>(pcm.samples.size() * 2);
  std::string out;
  out.reserve(44 + data_bytes);
  out += "RIFF";
  // The RIFF size leaves out the first 8 of the 44 header bytes. One second at 16000 has 32000
  // data bytes and a size of 32036.
  put32(out, 36 + data_bytes);
  out += "WAVEfmt ";
  put32(out, 16);
  put16(out, 1);
  put16(out, 1);
  put32(out, static_cast<std::uint32_t>(pcm.rate));
  put32(out, static_cast<std::uint32_t>(pcm.rate) * 2);
  put16(out, 2);
  put16(out, 16);
  out += "data";
  put32(out, data_bytes);
  for (std::int16_t s : pcm.samples) put16(out, static_cast<std::uint16_t>(s));
  return out;
}

}  // namespace orvik::interview
