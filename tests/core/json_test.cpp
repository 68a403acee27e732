#include <gtest/gtest.h>

#include <cmath>

#include "core/core.h"
#include "core/json.h"

namespace {

using core::Json;

TEST(JsonText, CompactAndIndentedForms) {
    Json v = Json::object();
    v["b"] = 100000.0;
    v["a"] = Json::array({1, 0.18, "x", nullptr, true});
    v["c"] = Json::object();
    v["d"] = "Kampala \u2014 caf\u00e9 \U0001F33D \"q\" \\ \n";
    v["e"] = 1e16;
    v["f"] = 0.00001;
    EXPECT_EQ(core::json_compact(v),
              "{\"b\": 100000.0, \"a\": [1, 0.18, \"x\", null, true], \"c\": {}, "
              "\"d\": \"Kampala \\u2014 caf\\u00e9 \\ud83c\\udf3d \\\"q\\\" \\\\ \\n\", \"e\": 1e+16, \"f\": 1e-05}");
    EXPECT_EQ(core::json_indented(Json::array({Json{{"n", 1}, {"xs", Json::array({2.5})}}, Json::array()})),
              "[\n  {\n    \"n\": 1,\n    \"xs\": [\n      2.5\n    ]\n  },\n  []\n]");
    EXPECT_EQ(core::json_indented(Json{{"k", "v"}}, 2, "\r\n"), "{\r\n  \"k\": \"v\"\r\n}");
    EXPECT_EQ(core::json_compact(Json(std::nan(""))), "null");
    // What we write reads back to the same value.
    EXPECT_EQ(core::json_parse(core::json_compact(v)), v);
    // Bytes that are not UTF-8 (a Latin-1 letter, a cut-off character) never make an invalid escape.
    EXPECT_EQ(core::json_compact(Json("caf\xe9 \xe2\x80")), "\"caf\\ufffd \\ufffd\\ufffd\"");
}

TEST(JsonText, TruthAndParsing) {
    Json reply = core::json_parse(
        R"({"t": true, "f": false, "n": null, "z": 0, "one": 1, "s": "", "w": "ok", "a": [], "o": {}, "oo": {"x": 1}})");
    for (const char* yes : {"t", "one", "w", "oo"}) EXPECT_TRUE(core::json_truthy(reply, yes)) << yes;
    for (const char* no : {"f", "n", "z", "s", "a", "o", "missing"}) EXPECT_FALSE(core::json_truthy(reply, no)) << no;
    EXPECT_FALSE(core::json_truthy(Json::array({1}), "t"));
    EXPECT_THROW(core::json_parse("<html>502 Bad Gateway</html>"), core::Error);
}

// JSON sets no bound on numbers, but a double does: such a reply is our own error, not the library's.
TEST(JsonText, ANumberBeyondADoubleIsOurOwnError) {
    for (const char* text : {"1e400", R"({"ok": true, "total": -1e400})", "[1, 2.5e999]"}) {
        SCOPED_TRACE(text);
        try {
            core::json_parse(text);
            ADD_FAILURE() << "accepted";
        } catch (const core::Error& e) {
            EXPECT_STREQ(e.what(), "The reply holds a number too large to read.");
        }
    }
    EXPECT_EQ(core::json_parse("1e300").get<double>(), 1e300);
}

}  // namespace
