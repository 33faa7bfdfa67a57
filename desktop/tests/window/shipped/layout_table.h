#pragma once
// What the window's layout tests share with the browser's: the table of tabs
// and window sizes (web/e2e/layoutTabs.json), the console as both see it
// (the demo data mode and a project on the interview service's board), and
// an entry of the table opened the way a user opens it.
#include <string>

#include <nlohmann/json.hpp>

#include "support/page_driver.h"
#include "support/service_process.h"

namespace orvik::test {

// web/e2e/layoutTabs.json
nlohmann::json layout_table();

// The sizes an entry of the table is measured at.
const nlohmann::json& sizes_of(const nlohmann::json& table, const nlohmann::json& entry);

// "<id>-<width>x<height>"
std::string size_name(const nlohmann::json& entry, const nlohmann::json& size);

// The console with the demo data and a project on the interview service's board, ready for a user.
struct DemoConsole {
  DemoConsole();
  ServiceProcess service;
  PageDriver page;
};

// The entry's tab opened, its steps taken, until it shows what it is ready with.
void open_entry(PageDriver& page, const nlohmann::json& entry, PageDriver::Where where = PageDriver::Where::current());

}  // namespace orvik::test
