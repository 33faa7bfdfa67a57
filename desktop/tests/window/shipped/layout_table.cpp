/*
 * Drives a page through entries of a JSON table, so one table decides which tabs are opened, what
 * is done on them and at which sizes. The caller loads the table once and keeps it, since entries
 * and sizes are handed round as references into it. For each entry, open_entry runs the steps in
 * table order and then waits for the entry's ready condition.
 */
#include "shipped/layout_table.h"

#include <chrono>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "shipped/console_steps.h"
#include "shipped/task_board_steps.h"
#include "support/settings_env.h"

namespace orvik::test {

using nlohmann::json;
using std::chrono::milliseconds;

namespace {

// The table names keys as the page does; the driver presses them as GTK names them.
const std::map<std::string, std::string> kGtkKeys{{"Enter", "Return"}, {"Escape", "Escape"}};

// The first key found decides the action, so a click's "text" is only its argument. A failed
// assertion leaves this step alone; open_entry goes on to the next.
void take_step(PageDriver& page, const json& step, PageDriver::Where where) {
  if (step.contains("click")) {
    page.click(step["click"].get<std::string>(), step.value("text", ""), where);
  } else if (step.contains("type")) {
    page.type(step["type"].get<std::string>(), step["text"].get<std::string>(), where);
  } else if (step.contains("key")) {
    const std::string key = step["key"];
    ASSERT_TRUE(kGtkKeys.contains(key)) << "a key the table may press: " << key;
    // press_key takes no selector, so the element gets the focus first; dump() turns the selector
    // into a quoted JavaScript string.
    page.eval("document.querySelector(" + json(step["in"]).dump() + ").focus();", where);
    page.press_key(kGtkKeys.at(key), where);
  } else if (step.contains("size")) {
    page.resize(step["size"]["width"], step["size"]["height"]);
  } else if (step.contains("hover")) {
    page.hover(step["hover"].get<std::string>(), where);
  } else if (step.contains("choose")) {
    page.select(step["choose"].get<std::string>(), step["value"].get<std::string>(), where);
  } else {
    FAIL() << "a step clicks, types, presses a key, hovers, chooses or sizes the window: " << step.dump();
  }
}

}  // namespace

json layout_table() {
  return json::parse(read_text(std::filesystem::path(ORVIK_SOURCE_TREE) / "web" / "e2e" / "layoutTabs.json"));
}

// The result points into `table` or `entry`, so neither may be a temporary.
const json& sizes_of(const json& table, const json& entry) {
  return entry.contains("sizes") ? entry["sizes"] : table["sizes"];
}

std::string size_name(const json& entry, const json& size) {
  return entry["id"].get<std::string>() + "-" + std::to_string(size["width"].get<int>()) + "x" +
         std::to_string(size["height"].get<int>());
}

// `service` is declared before `page`, so its port is known when the page's address is built. The
// reload comes after the config change so that the page starts again with it.
DemoConsole::DemoConsole()
    : service({"--board-step-ms", "0"}),
      page({.api_base = "http://127.0.0.1:" + std::to_string(service.port()),
            .env = {{"ORVIK_DESKTOP_TEST_KEY", kServiceKey}}}) {
  wait_until_ready(page);
  Result<json> project = kick_off_project(page);
  if (!project.ok()) ADD_FAILURE() << "no project on the board: " << project.error();
  page.eval("await window.__ORVIK_DESKHOST__.invoke('app_set_config', { patch: { dataMode: 'mock' } });");
  page.reload();
  wait_until_ready(page);
}

void open_entry(PageDriver& page, const json& entry, PageDriver::Where where) {
  open_tab(page, entry["label"].get<std::string>(), where);
  for (const json& step : entry.value("steps", json::array())) take_step(page, step, where);
  page.wait_for(entry["ready"].get<std::string>(), milliseconds(30000), where);
}

}  // namespace orvik::test
