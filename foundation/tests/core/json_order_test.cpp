// Sorted-key values moved into the reply's ordered form.
#include "core/json_order.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

TEST(ToOrderedJson, GivesWhatTheCopyGivesKeyForKey) {
  // The last value's keys come out as a, m, z on both sides, since json has sorted them before
  // either conversion starts.
  const std::vector<json> values = {
      nullptr,
      false,
      -3,
      7u,
      2.5,
      "中文",
      json::object(),
      json::array(),
      json::binary({9, 8}),
      json::parse(R"({"z":{"b":[1,"x",{"d":null,"c":[]}],"a":true},"a":"text","m":[[],{}]})"),
  };
  for (const json& value : values) {
    const ordered_json copied(value);
    // The temporary copy is what gets consumed, so value stays whole for the message below.
    const ordered_json moved = to_ordered_json(json(value));
    EXPECT_EQ(moved, copied) << value.dump();
    EXPECT_EQ(moved.dump(), copied.dump());
  }
}

}  // namespace
}  // namespace orvik
