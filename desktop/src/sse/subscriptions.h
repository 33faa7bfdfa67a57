#pragma once
// Registry of live neural-event subscriptions.
namespace orvik {

struct Subscriptions {};

}  // namespace orvik
