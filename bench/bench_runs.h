#pragma once
// Pairs of measurements: a figure of ours and its floor, a program or routine
// doing the same work, run in interleaved rounds (ours first in even rounds,
// the floor first in odd ones) after warm-up rounds that are dropped. Each
// round is timed by the steady clock (nanoseconds) and should take at least
// tens of milliseconds, so the clock's resolution stays far below 1% of it.
// Prints one readable line and one JSON line per figure:
//   {"name","value","unit","floor","floor_name","ratio","min","median","max",
//    "floor_min","floor_median","floor_max","runs"}
// ORVIK_BENCH_ROUNDS and ORVIK_BENCH_WARMUP change the round counts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvik::bench {

// What one round did: an amount of work and the seconds it took.
struct Sample {
  double work = 0;
  double seconds = 0;
};

// Times `round`, which returns the amount of work it did.
inline Sample timed(const std::function<double()>& round) {
  auto start = std::chrono::steady_clock::now();
  double work = round();
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return {work, took.count()};
}

enum class Better { Higher, Lower };

// How a sample becomes the figure: work per second scaled (a rate), or
// seconds per work scaled (a time per unit of work).
struct Unit {
  std::string name;  // "GB/s", "frames/s", "ms", "ns/call"
  Better better;
  double scale;  // rate: work/s × scale; time: s/work × scale

  double of(const Sample& s) const {
    return better == Better::Higher ? s.work / s.seconds * scale : s.seconds / s.work * scale;
  }
};

inline const Unit kGBps{"GB/s", Better::Higher, 1e-9};
inline const Unit kPerSecond{"/s", Better::Higher, 1};
inline const Unit kMs{"ms", Better::Lower, 1e3};
inline const Unit kNsPerCall{"ns/call", Better::Lower, 1e9};

struct Side {
  std::string name;
  std::function<Sample()> round;
};

struct Figure {
  std::string name;
  Unit unit;
  Side ours;
  Side floor;
};

struct Spread {
  double min = 0;
  double median = 0;
  double max = 0;
};

inline Spread spread(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  if (values.empty()) return {};
  std::size_t n = values.size();
  double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {values.front(), median, values.back()};
}

inline int env_count(const char* name, int fallback) {
  const char* text = std::getenv(name);
  int value = text ? std::atoi(text) : 0;
  return value > 0 ? value : fallback;
}

struct Rounds {
  int warmup = 1;
  int measured = 7;
};

inline Rounds rounds_from_env(Rounds defaults = {}) {
  return {env_count("ORVIK_BENCH_WARMUP", defaults.warmup), env_count("ORVIK_BENCH_ROUNDS", defaults.measured)};
}

// Runs the figure and prints it; the JSON line is returned too.
inline nlohmann::json measure(const Figure& figure, Rounds rounds = rounds_from_env()) {
  std::vector<double> ours;
  std::vector<double> floor;
  for (int round = 0; round < rounds.warmup + rounds.measured; ++round) {
    Sample a;
    Sample b;
    if (round % 2 == 0) {
      a = figure.ours.round();
      b = figure.floor.round();
    } else {
      b = figure.floor.round();
      a = figure.ours.round();
    }
    if (round < rounds.warmup) continue;
    ours.push_back(figure.unit.of(a));
    floor.push_back(figure.unit.of(b));
  }
  Spread o = spread(ours);
  Spread f = spread(floor);
  double ratio = f.median > 0 ? o.median / f.median : 0;
  std::printf("%-34s %10.4g %-8s [%.4g .. %.4g]  floor %-38s %10.4g [%.4g .. %.4g]  ratio %.3f  (%d rounds)\n",
              figure.name.c_str(), o.median, figure.unit.name.c_str(), o.min, o.max, figure.floor.name.c_str(),
              f.median, f.min, f.max, ratio, rounds.measured);
  nlohmann::json line = {{"name", figure.name},
                         {"value", o.median},
                         {"unit", figure.unit.name},
                         {"floor", f.median},
                         {"floor_name", figure.floor.name},
                         {"ratio", ratio},
                         {"better", figure.unit.better == Better::Higher ? "higher" : "lower"},
                         {"min", o.min},
                         {"median", o.median},
                         {"max", o.max},
                         {"floor_min", f.min},
                         {"floor_median", f.median},
                         {"floor_max", f.max},
                         {"runs", rounds.measured}};
  std::printf("%s\n", line.dump().c_str());
  std::fflush(stdout);
  return line;
}

// Runs the figures whose name contains the first argument (all without one).
inline int run_figures(int argc, char** argv, const std::vector<Figure>& figures) {
  std::string filter = argc > 1 ? argv[1] : "";
  for (const Figure& figure : figures)
    if (figure.name.find(filter) != std::string::npos) measure(figure);
  return 0;
}

using benchmark::DoNotOptimize;

}  // namespace orvik::bench
