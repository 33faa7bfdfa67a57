// What a hostile or broken page script may hand the real window: the
// console refuses it with a clear error and goes on answering.
#include <gtest/gtest.h>

#include "support/page_driver.h"

namespace orvik::test {
namespace {

using nlohmann::json;

// Arguments nest as deep as a file the console reads back (128 levels) and no
// deeper: the window's message handler refuses a deeper call before anything
// copies, redacts or writes it.
TEST(HostileInput, ArgumentsNestedTooDeepAreRefusedByTheWindow) {
  PageDriver page;
  page.wait_for("document.querySelector('[data-testid=orvd-app]')");
  json replies = page.eval(R"JS(
    const { invoke } = window.__ORVIK_DESKHOST__;
    const settle = (call) => call.then((ok) => ({ ok }), (err) => ({ err: String(err) }));
    // The arguments' own two levels (the object and the entry), then `arrays`.
    const entry = (arrays) => {
      let x = 0;
      for (let i = 0; i < arrays; i++) x = [x];
      return { entry: { kind: 'intent', arrays, x } };
    };
    const out = {};
    for (const arrays of [126, 127, 30000]) out[arrays] = await settle(invoke('audit_append', entry(arrays)));
    const tail = await invoke('audit_read_tail', { n: 500 });
    out.written = tail.filter((line) => line.kind === 'intent' && 'arrays' in line).map((line) => line.arrays);
    return out;)JS");
  const json refused = {{"err", "ARGS_INVALID: arguments nested deeper than 128 levels"}};
  EXPECT_EQ(replies["126"], json({{"ok", nullptr}}));
  EXPECT_EQ(replies["127"], refused);
  EXPECT_EQ(replies["30000"], refused);
  EXPECT_EQ(replies["written"], json::array({126}));
  page.expect_no_problems();
}

// A lone UTF-16 surrogate in an argument, which JSON.stringify writes as its
// escape, gets the argument error naming that argument, as any bad argument
// does, from the commands and from the shell's own calls alike.
TEST(HostileInput, AnArgumentHoldingALoneSurrogateGetsTheArgumentError) {
  PageDriver page;
  page.wait_for("document.querySelector('[data-testid=orvd-app]')");
  json replies = page.eval(R"JS(
    const { invoke } = window.__ORVIK_DESKHOST__;
    const settle = (call) => call.then((ok) => ({ ok }), (err) => ({ err: String(err) }));
    return {
      theme: await settle(invoke('win_set_theme', { theme: '\uD800' })),
      body: await settle(invoke('notify_show', { title: 't', body: 'a\uDC00b' })),
      entry: await settle(invoke('audit_append', { entry: { kind: 'intent', x: ['\uD83D\uDE00', '\uD83D'] } })),
      key: await settle(invoke('identity_set_key', { purpose: 'cmdcenter', key: 'key-\uDBFF' })),
      title: await settle(invoke('plugin:window|set_title', { title: '\uDFFF' })),
      pair: await settle(invoke('audit_append', { entry: { kind: 'intent', x: '\uD83D\uDE00' } })),
    };)JS");
  auto invalid = [](const std::string& key, const std::string& command) {
    return json{{"err", "invalid args `" + key + "` for command `" + command +
                            "`: invalid value: string with a lone UTF-16 surrogate"}};
  };
  EXPECT_EQ(replies["theme"], invalid("theme", "win_set_theme"));
  EXPECT_EQ(replies["body"], invalid("body", "notify_show"));
  EXPECT_EQ(replies["entry"], invalid("entry", "audit_append"));
  EXPECT_EQ(replies["key"], invalid("key", "identity_set_key"));
  EXPECT_EQ(replies["title"], invalid("title", "set_title"));
  EXPECT_EQ(replies["pair"], json({{"ok", nullptr}}));
  page.expect_no_problems();
}

}  // namespace
}  // namespace orvik::test
