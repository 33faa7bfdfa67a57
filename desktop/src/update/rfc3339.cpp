/*
 * Checks a date-time by position: the fields down to the seconds fill the first 19 characters,
 * then an optional fraction and a required zone must use up the rest exactly. The numbers serve
 * only for the range checks and are not kept.
 */
#include "update/rfc3339.h"

#include <optional>

namespace orvik {

namespace {

// `count` digits at `at`, as a number.
std::optional<int> digits(std::string_view s, std::size_t at, std::size_t count) {
  if (at + count > s.size()) return std::nullopt;
  int v = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

// `month` indexes the table, so it must be 1 to 12; is_rfc3339 tests that earlier in the same
// condition. 2000 is a leap year, 1900 is not.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

bool at(std::string_view s, std::size_t i, char c) { return i < s.size() && s[i] == c; }

}  // namespace

bool is_rfc3339(std::string_view s) {
  auto year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
  auto hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return false;
  if (!at(s, 4, '-') || !at(s, 7, '-') || !(at(s, 10, 'T') || at(s, 10, 't')) || !at(s, 13, ':') || !at(s, 16, ':'))
    return false;
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month)) return false;
  // Second 60 is let through for leap seconds, whatever the hour and minute.
  if (*hour > 23 || *minute > 59 || *second > 60) return false;
  std::size_t i = 19;
  if (at(s, i, '.')) {
    std::size_t start = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == start) return false;
  }
  if (at(s, i, 'Z') || at(s, i, 'z')) return i + 1 == s.size();
  if (!(at(s, i, '+') || at(s, i, '-'))) return false;
  // For "2026-12-18T22:45:42.5+08:00" i is 21 here: hours at 22, colon at 24, minutes at 25, and
  // 21 + 6 is the full length, 27.
  auto oh = digits(s, i + 1, 2), om = digits(s, i + 4, 2);
  return oh && om && at(s, i + 3, ':') && *oh <= 23 && *om <= 59 && i + 6 == s.size();
}

}  // namespace orvik
