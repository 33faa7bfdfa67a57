#pragma once
// Whole interviews' answers in the order the interviewer asks for its ten
// cards: an ordering site for a coffee shop, in short notes and as someone
// would say it (whole sentences, some longer than a summary line holds).
#include <string>
#include <vector>

namespace orvik::test {

inline const std::vector<std::string> kCoffeeShopAnswers = {
    "做一个咖啡店的网站，可以在线点单",
    "店里的常客和店员",
    "早上上班前排队的时候",
    "现在都在店里排队口头点单",
    "先做点单和取餐提醒",
    "输入饮品和杯型，输出取餐号",
    "两个月内上线，预算五万",
    "不做会员积分",
    "能下单；能收到取餐提醒",
    "高峰期服务器扛不住",
};

inline const std::vector<std::string> kSpokenCoffeeShopAnswers = {
    "我想做一个咖啡店用的线上点单网站，让顾客在手机上提前点好咖啡，到店以后直接取走，不用再排长队。",
    "主要是附近写字楼里上班的常客，还有店里负责做咖啡和收银的几个店员。",
    "工作日早上八点到九点半上班之前，大家赶时间，店门口排队最长的时候。",
    "现在都是到了店里再排队，跟店员口头点单，高峰的时候要等十几分钟。",
    "第一期先做线上点单和取餐提醒，支付先用现有的收款码，后面再接入。",
    "顾客输入饮品、杯型和甜度，最后拿到一个取餐号和大概的出杯时间。",
    "两个月之内要上线，预算大概五万块钱，最好用店里现有的那台电脑。",
    "这次不做会员积分，也不做外卖配送，更不做多门店的连锁管理。",
    "顾客能在手机上下单并且付款，做好以后能马上收到取餐提醒。",
    "我最担心早高峰同时下单的人太多，服务器扛不住，大家反而更慢。",
};

}  // namespace orvik::test
