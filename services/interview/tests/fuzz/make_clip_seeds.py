#!/usr/bin/env python3
"""Seeds for the clip decoder's fuzz target: short clips in every container
the service takes, made with ffmpeg, and from them clips cut short, with
bits flipped, spliced from two, with sizes that declare far more than there
is, and glued from parts whose rate or channels differ.

usage: make_clip_seeds.py OUT_DIR
"""
import os
import random
import struct
import subprocess
import sys
import tempfile

FFMPEG = ["ffmpeg", "-nostdin", "-loglevel", "error", "-y"]


def tone(rate, channels, seconds=0.25):
    return ["-f", "lavfi", "-i", f"sine=frequency=440:duration={seconds}:sample_rate={rate}",
            "-ac", str(channels), "-flags:a", "+bitexact"]


# name: (rate, channels, ffmpeg output options)
BASES = {
    "mono16k.wav": (16000, 1, ["-c:a", "pcm_s16le"]),
    "stereo44k.wav": (44100, 2, ["-c:a", "pcm_s16le"]),
    "u8.wav": (8000, 1, ["-c:a", "pcm_u8"]),
    "float.wav": (22050, 2, ["-c:a", "pcm_f32le"]),
    "s24-6ch.wav": (16000, 6, ["-c:a", "pcm_s24le"]),  # written as WAVE_FORMAT_EXTENSIBLE
    "stereo.mp3": (44100, 2, ["-c:a", "libmp3lame", "-b:a", "64k"]),
    "mono-raw.mp3": (44100, 1, ["-c:a", "libmp3lame", "-b:a", "32k", "-write_xing", "0", "-id3v2_version", "0", "-f", "mp3"]),
    "stereo.aac": (44100, 2, ["-c:a", "aac", "-b:a", "64k", "-f", "adts"]),
    "mono.aac": (16000, 1, ["-c:a", "aac", "-b:a", "32k", "-f", "adts"]),
    "stereo.m4a": (44100, 2, ["-c:a", "aac", "-b:a", "64k", "-f", "mp4"]),
    "mono.ogg": (22050, 1, ["-c:a", "libvorbis", "-q:a", "0"]),
    "stereo-opus.ogg": (48000, 2, ["-c:a", "libopus", "-b:a", "32k"]),
    "opus.webm": (48000, 1, ["-c:a", "libopus", "-b:a", "24k"]),
    "pcm.mkv": (16000, 2, ["-c:a", "pcm_s16le", "-f", "matroska"]),
    "mono.flac": (16000, 1, ["-c:a", "flac"]),
}

# Parts glued byte-wise, as a raw stream allows: (name, parts)
GLUED = {
    "stereo-then-mono.mp3": [(44100, 2), (44100, 1)],
    "44k-then-22k.mp3": [(44100, 1), (22050, 2)],
    "stereo-then-mono.aac": [(44100, 2), (16000, 1)],
    "chained.ogg": [(44100, 2), (22050, 1)],
}
GLUE_OPTIONS = {
    ".mp3": ["-c:a", "libmp3lame", "-b:a", "32k", "-write_xing", "0", "-id3v2_version", "0", "-f", "mp3"],
    ".aac": ["-c:a", "aac", "-b:a", "32k", "-f", "adts"],
    ".ogg": ["-c:a", "libvorbis", "-q:a", "0", "-f", "ogg"],
}


def make(path, rate, channels, options):
    # bitexact: the same bytes every run (no random stream serials or ids)
    subprocess.run(FFMPEG + tone(rate, channels) + options + ["-fflags", "+bitexact", path], check=True)
    with open(path, "rb") as f:
        return f.read()


def set_at(data, at, packed):
    return data[:at] + packed + data[at + len(packed):]


def bombs(clips):
    """Sizes and counts that declare far more than the clip holds."""
    out = {}
    wav = clips["mono16k.wav"]
    out["wav-huge-sizes.wav"] = set_at(set_at(wav, 4, struct.pack("<I", 0xFFFFFFFF)), 40, struct.pack("<I", 0xFFFFFFFF))
    out["wav-huge-fmt.wav"] = set_at(wav, 16, struct.pack("<I", 0xFFFFFFF0))
    # 16 channels of 64-bit floats at the highest rate, over a few bytes of data
    fmt = struct.pack("<HHIIHH", 3, 16, 384000, 384000 * 128, 128, 64)
    out["wav-wide-frames.wav"] = b"RIFF" + struct.pack("<I", 0xFFFFFFFF) + b"WAVEfmt " + struct.pack("<I", 16) + fmt + \
        b"data" + struct.pack("<I", 0xFFFFFFFF) + b"\0" * 200
    m4a = clips["stereo.m4a"]
    for box in (b"moov", b"mdat", b"trak"):
        at = m4a.find(box)
        if at >= 4:
            out[f"m4a-huge-{box.decode()}.m4a"] = set_at(m4a, at - 4, struct.pack(">I", 0xFFFFFFFF))
    for table in (b"stsz", b"stts", b"stsc", b"stco"):
        at = m4a.find(table)
        if at >= 0:
            # version/flags, then the entry count (stsz: sample size, then count)
            count_at = at + 4 + 4 + (4 if table == b"stsz" else 0)
            out[f"m4a-huge-{table.decode()}.m4a"] = set_at(m4a, count_at, struct.pack(">I", 0x7FFFFFFF))
    for name in ("opus.webm", "pcm.mkv"):
        clip = clips[name]
        at = clip.find(b"\x18\x53\x80\x67")  # the Segment element
        if at >= 0:
            ext = name.rsplit(".", 1)[1]
            out[f"{name}-unknown-segment.{ext}"] = set_at(clip, at + 4, b"\x01\xff\xff\xff\xff\xff\xff\xff")
            out[f"{name}-huge-segment.{ext}"] = set_at(clip, at + 4, b"\x01\x00\xff\xff\xff\xff\xff\xfe")
    flac = clips["mono.flac"]
    # STREAMINFO: block sizes at 8..11, then frame sizes, then rate/channels/bits/total samples
    out["flac-huge-streaminfo.flac"] = set_at(set_at(flac, 8, b"\xff\xff\xff\xff"), 18, b"\x03\xe8\x0f\xff\xff\xff\xff\xff")
    out["mp3-huge-id3.mp3"] = b"ID3\x04\x00\x00\x7f\x7f\x7f\x7f" + clips["mono-raw.mp3"]
    aac = clips["mono.aac"]
    # ADTS frame length: 13 bits across bytes 3..5, all ones
    out["adts-huge-frame.aac"] = set_at(aac, 3, bytes([aac[3] | 0x03, 0xFF, aac[5] | 0xE0]))
    ogg = clips["mono.ogg"]
    out["ogg-huge-granule.ogg"] = set_at(ogg, 6, b"\xff" * 7 + b"\x7f")
    return out


def mutations(clips, rng):
    out = {}
    for name, data in clips.items():
        for share in (10, 50, 90):
            out[f"cut{share}-{name}"] = data[: len(data) * share // 100]
        for n in range(3):
            flipped = bytearray(data)
            for _ in range(8):
                at = rng.randrange(len(flipped))
                flipped[at] ^= 1 << rng.randrange(8)
            out[f"flip{n}-{name}"] = bytes(flipped)
    names = sorted(clips)
    for n in range(12):
        a, b = rng.choice(names), rng.choice(names)
        head, tail = clips[a], clips[b]
        out[f"splice{n}-{a}-{b}"] = head[: rng.randrange(1, len(head))] + tail[rng.randrange(len(tail)):]
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    clips = {}
    with tempfile.TemporaryDirectory() as work:
        for name, (rate, channels, options) in BASES.items():
            clips[name] = make(os.path.join(work, name), rate, channels, options)
        for name, parts in GLUED.items():
            ext = os.path.splitext(name)[1]
            clips[name] = b"".join(make(os.path.join(work, f"{i}{ext}"), rate, channels, GLUE_OPTIONS[ext])
                                   for i, (rate, channels) in enumerate(parts))
    seeds = dict(clips)
    seeds.update(bombs(clips))
    seeds.update(mutations(clips, random.Random(20240630)))
    for name, data in seeds.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
    print(f"make_clip_seeds: {len(seeds)} seeds in {out_dir}")


if __name__ == "__main__":
    main()
