#pragma once
// A whole interview's answers in the order the interviewer asks for its ten
// cards: an ordering site for a coffee shop.
#include <string>
#include <vector>

namespace orvik::test {

inline const std::vector<std::string> kCoffeeShopAnswers = {
    "做一个咖啡店的网站，可以在线点单", "店里的常客和店员", "早上上班前排队的时候", "现在都在店里排队口头点单",
    "先做点单和取餐提醒", "输入饮品和杯型，输出取餐号", "两个月内上线，预算五万", "不做会员积分",
    "能下单；能收到取餐提醒", "高峰期服务器扛不住",
};

}  // namespace orvik::test
