#pragma once
// The implementation plan made from the cards, and its Markdown form.
#include <string>
#include <vector>

#include "interview/interviewer.h"

namespace orvik::interview {

// `cards`: the cards that count (deferred ones left out), in slot order.
Json build_plan(const std::vector<Card>& cards, const std::string& assistant_name, int version);

std::string plan_markdown(const Json& plan, const std::vector<Card>& cards);

}  // namespace orvik::interview
