// The command bridge's message: the secret, the command's name by its length in UTF-16 code
// units (as the page counts), the arguments. Anything else is refused, never misread.
#include "framework/bridge_call.h"

#include <gtest/gtest.h>

using velmaro::framework::parse_bridge_call;

TEST(BridgeCall, ReadsTheNameByThePagesOwnCountAndRefusesAnythingElse) {
  const std::string secret = "0123456789abcdef";
  struct Case {
    std::string text;
    bool read;
    std::string name, args;
  } cases[] = {
      {secret + "8:get_path{\"a\":1}", true, "get_path", "{\"a\":1}"},
      // A name holding the separator or digits still ends where its length says.
      {secret + "5:a:1b2{}", true, "a:1b2", "{}"},
      {secret + "0:{}", true, "", "{}"},
      // é is one unit in two bytes; 😀 is a surrogate pair in four.
      {secret + "4:caf\xC3\xA9{}", true, "caf\xC3\xA9", "{}"},
      {secret + "3:a\xF0\x9F\x98\x80{}", true, "a\xF0\x9F\x98\x80", "{}"},
      {secret + "2:a\xF0\x9F\x98\x80{}", false, "", ""},  // the count ends inside the pair
      {"fedcba9876543210"
       "3:cmd{}",
       false, "", ""},  // another secret
      {secret.substr(0, 10), false, "", ""},
      {secret + "3cmd{}", false, "", ""},
      {secret + ":cmd{}", false, "", ""},
      {secret + "x:cmd{}", false, "", ""},
      {secret + "9:cmd{}", false, "", ""},  // longer than what follows
      {secret + "1234567890:cmd", false, "", ""},
  };
  for (const Case& c : cases) {
    auto call = parse_bridge_call(c.text, secret);
    ASSERT_EQ(call.has_value(), c.read) << c.text;
    if (!call) continue;
    EXPECT_EQ(call->name, c.name) << c.text;
    EXPECT_EQ(call->args, c.args) << c.text;
  }
}
