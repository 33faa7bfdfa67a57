/*
 * Holds the fixed table behind the interview, whose row order is both the asking order and the
 * index under which each card is kept.
 */
#include "interview/slots.h"

#include <algorithm>

namespace orvik::interview {

// Built once on first use. Moving or renaming a row makes restore() refuse states saved before,
// and plan.cpp looks cards up by these names.
const std::array<SlotInfo, kSlotCount>& slots() {
  static const std::array<SlotInfo, kSlotCount> table = {{
      {"goal", "想做成什么", "先说说看，这次你最想做成一件什么事？", true},
      {"actors", "谁在用", "这个东西主要是谁在用？有几类人？", true},
      {"scenario", "什么时候用", "他们一般在什么时候、什么情况下会用到它？", true},
      {"current", "现在怎么做", "现在还没有它的时候，大家是怎么做的？", false},
      {"scope", "这次做到哪", "这一次你希望先做到哪一步？", true},
      {"io", "进来什么·出去什么", "用的时候会输入些什么？最后要拿到什么结果？", false},
      {"constraints", "有什么限制", "有没有什么限制，比如时间、预算、必须用的技术？", true},
      {"nongoals", "这次不做", "有哪些事情这次明确不做？", false},
      {"acceptance", "怎么算做好", "做到什么程度，你会觉得这件事算做好了？", true},
      {"risks", "有什么坑", "你觉得最可能出问题的地方在哪里？", false},
  }};
  return table;
}

// Names must match exactly; an unknown one gives nothing, so callers test the result unless the
// name came from slots().
std::optional<std::size_t> slot_index(std::string_view name) {
  const auto& table = slots();
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i].name == name) return i;
  return std::nullopt;
}

bool is_card_status(std::string_view status) {
  return std::find(kCardStatuses.begin(), kCardStatuses.end(), status) != kCardStatuses.end();
}

}  // namespace orvik::interview
