#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

using testsupport::BookTest;

class Users : public BookTest {};

TEST_F(Users, PasswordAndPinChecks) {
    auto id = core::add_user("  akello ", "maize-2026", "  Akello Grace ", "Viewer", "4321");
    auto u = core::get_user("akello");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->id, id);
    EXPECT_EQ(u->full_name, "Akello Grace");
    EXPECT_EQ(u->role, "Viewer");
    EXPECT_EQ(u->password_hash, core::hash_pw("maize-2026"));
    EXPECT_EQ(u->pin_hash, core::hash_pw("4321"));

    auto signed_in = core::verify_login("akello", "maize-2026");
    ASSERT_TRUE(signed_in);
    EXPECT_EQ(signed_in->username, "akello");
    EXPECT_EQ(signed_in->full_name, "Akello Grace");
    EXPECT_EQ(signed_in->role, "Viewer");
    for (auto [name, password] : std::vector<std::pair<const char*, const char*>>{
             {"akello", "Maize-2026"}, {"Akello", "maize-2026"}, {"akello", "maize-2026 "}, {"nobody", ""}})
        EXPECT_FALSE(core::verify_login(name, password)) << name << "/" << password;
    EXPECT_EQ(core::verify_pin("4321")->username, "akello");
    EXPECT_FALSE(core::verify_pin("1234"));
    EXPECT_EQ(core::quick_unlock_user(), "akello");

    core::update_user(id, {.active = false});
    EXPECT_FALSE(core::verify_login("akello", "maize-2026"));
    EXPECT_FALSE(core::verify_pin("4321"));
    EXPECT_FALSE(core::quick_unlock_user());
}

TEST_F(Users, APinSharedByTwoActiveUsersSignsInNeither) {
    core::add_user("okot", "pw1", "", "Admin", "1111");
    auto viewer = core::add_user("apio", "pw2", "", "Viewer", "1111");
    EXPECT_FALSE(core::verify_pin("1111"));
    core::update_user(viewer, {.active = false});
    EXPECT_EQ(core::verify_pin("1111")->username, "okot");
}

TEST_F(Users, AddAndUpdateRules) {
    try {
        core::add_user(" admin ", "x");
        FAIL();
    } catch (const core::Error& e) {
        EXPECT_STREQ(e.what(), "That username already exists.");
    }
    auto id = core::add_user("mukasa", "first", "Mukasa John");
    EXPECT_EQ(core::get_user("mukasa")->role, "Accountant");
    EXPECT_FALSE(core::get_user("mukasa")->pin_hash);

    core::update_user(id, {.username = "", .full_name = "", .password = "", .pin = ""});
    auto u = core::get_user("mukasa");
    EXPECT_EQ(u->full_name, "");  // an empty full name clears it
    EXPECT_EQ(u->password_hash, core::hash_pw("first"));
    EXPECT_FALSE(u->pin_hash);

    core::update_user(id, {.username = "mukasa", .password = "second", .pin = "9999", .role = "Admin"});
    u = core::get_user("mukasa");
    EXPECT_EQ(u->password_hash, core::hash_pw("second"));
    EXPECT_EQ(u->pin_hash, core::hash_pw("9999"));
    EXPECT_EQ(u->role, "Admin");
    core::update_user(id, {.pin = ""});
    EXPECT_EQ(core::get_user("mukasa")->pin_hash, core::hash_pw("9999"));  // never removed here

    try {
        core::update_user(id, {.username = "admin"});
        FAIL();
    } catch (const core::Error& e) {
        EXPECT_STREQ(e.what(), "That username already exists.");
    }
    try {
        core::update_user(424242, {.full_name = "Ghost"});
        FAIL();
    } catch (const core::Error& e) {
        EXPECT_STREQ(e.what(), "User not found");
    }
    core::update_user(id, {.username = " mukasa.j "});
    EXPECT_TRUE(core::get_user("mukasa.j"));

    std::vector<std::string> names;
    for (const auto& user : core::list_users()) names.push_back(user.username);
    EXPECT_EQ(names, (std::vector<std::string>{"admin", "mukasa.j"}));
}

TEST_F(Users, SetPinAddsAndRemoves) {
    core::add_user("nambi", "pw");
    core::set_pin("nambi", "2468");
    EXPECT_EQ(core::verify_pin("2468")->username, "nambi");
    EXPECT_EQ(core::quick_unlock_user(), "nambi");
    core::set_pin("nambi", "");
    EXPECT_FALSE(core::get_user("nambi")->pin_hash);
    EXPECT_FALSE(core::quick_unlock_user());
}

TEST_F(Users, AuditLogNewestFirst) {
    core::log_audit("admin", "Signed in");
    core::pin_clock("2026-03-15T10:00:00");
    core::log_audit("admin", "Added user", "akello");
    core::log_audit("", "Signed out");
    auto rows = core::audit_log(2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].action, "Signed out");
    EXPECT_EQ(rows[0].username, "");
    EXPECT_EQ(rows[1].action, "Added user");
    EXPECT_EQ(rows[1].details, "akello");
    EXPECT_EQ(rows[1].ts, "2026-03-15T10:00:00");
    EXPECT_EQ(core::audit_log().size(), 3u);
    EXPECT_EQ(core::audit_log().back().ts, testsupport::PINNED_NOW);
}

}  // namespace
