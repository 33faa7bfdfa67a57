#pragma once
// The ten requirement cards, in the order the interviewer asks for them,
// and the card statuses.
#include <array>
#include <optional>
#include <string_view>

namespace orvik::interview {

struct SlotInfo {
  std::string_view name;
  std::string_view label;
  std::string_view question;
  bool required;
};

inline constexpr std::size_t kSlotCount = 10;
const std::array<SlotInfo, kSlotCount>& slots();
// The index of a slot name in slots().
std::optional<std::size_t> slot_index(std::string_view name);

inline constexpr std::array<std::string_view, 5> kCardStatuses = {"quoted", "confirmed", "inferred", "deferred",
                                                                  "conflict"};
bool is_card_status(std::string_view status);

}  // namespace orvik::interview
