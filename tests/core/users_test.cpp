/*
 * Tests user accounts through the BookTest fixture's fresh book. It checks how passwords and PINs
 * are hashed and matched, and how older unsalted or low-round hashes are replaced at the next good
 * sign-in. It also covers the rules that add_user, update_user and set_pin enforce: trimming,
 * minimum length, unique usernames, PINs unique among active users, and at least one active Admin
 * remaining. Refused changes are checked against a dump of the users table taken beforehand, so a
 * refusal must leave every row as it was. The audit log is read newest first.
 */
#include <functional>
#include <regex>
#include <utility>

#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

using testsupport::BookTest;

// Adds nothing to BookTest. Each test gets its own book, already holding the admin user.
class Users : public BookTest {};

// Unsalted SHA-256 digests, the form older books hold.
constexpr const char* SHA256_ABC = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// Fixed digests of known texts. They are written into rows directly to stand for hashes stored by
// older books.
constexpr const char* SHA256_EMPTY = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr const char* SHA256_2468 = "a1fb4e703a9ef1fa4936801721ff285a97ac85330856674412e054892afe6972";

// "pbkdf2-sha256$<iterations>$<32 hex digits of salt>$<64 hex digits of hash>"
testing::AssertionResult salted(const std::string& stored, int iterations) {
    // A full match on the whole string, so extra text at either end fails. Group 1 captures the
    // round count so it can be compared with the count expected.
    static const std::regex form(R"(pbkdf2-sha256\$([0-9]+)\$[0-9a-f]{32}\$[0-9a-f]{64})");
    std::smatch m;
    if (!std::regex_match(stored, m, form))
        return testing::AssertionFailure() << "not the salted form: " << stored;
    // Compares the captured digits as text, so a padded count such as 01000 would not equal
    // "1000".
    if (m[1] != std::to_string(iterations))
        return testing::AssertionFailure() << "rounds " << m[1] << ": " << stored;
    return testing::AssertionSuccess();
}

TEST_F(Users, NewHashesAreSaltedAndSlow) {
    // Switches to the full production round counts. The fixture otherwise hashes with the smaller
    // test counts that a later test expects after a rehash.
    core::_set_hash_iterations(core::PASSWORD_ITERATIONS, core::PIN_ITERATIONS);
    core::add_user("akello", "maize-2026", "", "Viewer", "2468");
    auto u = core::get_user("akello");
    EXPECT_TRUE(salted(u->password_hash, core::PASSWORD_ITERATIONS));
    EXPECT_TRUE(salted(*u->pin_hash, core::PIN_ITERATIONS));
    EXPECT_EQ(core::verify_login("akello", "maize-2026")->username, "akello");
    EXPECT_EQ(core::verify_pin("2468")->username, "akello");
    // A sign-in that matches a hash with the current round count leaves the stored string
    // unchanged.
    EXPECT_EQ(core::get_user("akello")->password_hash, u->password_hash) << "a current hash is kept";

    // The same text never gives the same hash twice, so equal passwords do not show.
    std::string a = core::hash_pw("maize-2026", 1000), b = core::hash_pw("maize-2026", 1000);
    // Two hashes of the same text differ, so each call draws a fresh salt, and either one still
    // verifies.
    EXPECT_NE(a, b);
    EXPECT_TRUE(salted(a, 1000));
    EXPECT_TRUE(core::_check_pw("maize-2026", a));
    EXPECT_TRUE(core::_check_pw("maize-2026", b));
}

TEST_F(Users, WhatAStoredHashMatches) {
    std::string good = core::hash_pw("abc", 1000);
    // hash_part is the 64 hex digits after the last '$'. The search for salt_part starts at 15 to
    // skip the '$' at index 13 that ends "pbkdf2-sha256" and find the one after the round count,
    // then takes the 32 salt digits.
    std::string hash_part = good.substr(good.rfind('$') + 1);
    // With salt and hash taken from a valid string, each altered case below differs from it in
    // exactly one field.
    std::string salt_part = good.substr(good.find('$', 15) + 1, 32);
    struct Case {
        std::string text, stored;
        bool matches;
    } cases[] = {
        {"abc", good, true},
        {"abd", good, false},
        {"abc ", good, false},
        {"abc", SHA256_ABC, true},  // older books
        {"abd", SHA256_ABC, false},
        {"", SHA256_EMPTY, true},
        {"", "", false},
        {"abc", "", false},
        {"abc", std::string(SHA256_ABC).substr(0, 63), false},
        {"abc", "pbkdf2-sha256$1001$" + salt_part + "$" + hash_part, false},  // rounds tampered with
        {"abc", "pbkdf2-sha256$1000$$" + hash_part, false},
        {"abc", "pbkdf2-sha256$01000$" + salt_part + "$" + hash_part, false},
        {"abc", "pbkdf2-sha512$1000$" + salt_part + "$" + hash_part, false},
        {"abc", "pbkdf2-sha256$-1$" + salt_part + "$" + hash_part, false},
        // A hostile book file cannot make a sign-in run for hours.
        {"abc", "pbkdf2-sha256$2000000000$" + salt_part + "$" + hash_part, false},
        {"abc", good + "$", false},
    };
    // Every malformed form must simply not match, without throwing. That covers a wrong round
    // count, leading zeros, another algorithm, negative or huge rounds, an empty salt, a trailing
    // '$', a truncated unsalted digest and an empty stored string.
    for (const auto& c : cases)
        EXPECT_EQ(core::_check_pw(c.text, c.stored), c.matches) << c.text << " / " << c.stored;
}

// The row is inserted with unsalted digests, as an older book holds them.
TEST_F(Users, OldUnsaltedHashesSignInOnceAndAreReplaced) {
    core::ex("INSERT INTO users(username, password_hash, pin_hash, role, active) VALUES(?, ?, ?, ?, 1)",
             {"akello", SHA256_ABC, SHA256_2468, "Viewer"});
    // A wrong password or PIN leaves the old hash as it is.
    EXPECT_FALSE(core::verify_login("akello", "abd"));
    // A wrong PIN finds no user, and neither failed attempt rewrites the stored hashes.
    EXPECT_FALSE(core::verify_pin("2469"));
    EXPECT_EQ(core::get_user("akello")->password_hash, SHA256_ABC);
    EXPECT_EQ(core::get_user("akello")->pin_hash, SHA256_2468);

    // A correct password and a correct PIN each rewrite their own hash in the salted form with the
    // fixture's round counts. Signing in again then goes through the new hashes.
    EXPECT_EQ(core::verify_login("akello", "abc")->role, "Viewer");
    EXPECT_EQ(core::verify_pin("2468")->username, "akello");
    auto u = core::get_user("akello");
    EXPECT_TRUE(salted(u->password_hash, testsupport::TEST_PASSWORD_ITERATIONS));
    EXPECT_TRUE(salted(*u->pin_hash, testsupport::TEST_PIN_ITERATIONS));
    EXPECT_TRUE(core::verify_login("akello", "abc"));
    EXPECT_TRUE(core::verify_pin("2468"));

    // A hash with fewer rounds than new ones get is made anew the same way.
    core::ex("UPDATE users SET password_hash = ?, pin_hash = ? WHERE username = 'akello'",
             {core::hash_pw("abc", 10), core::hash_pw("2468", 10)});
    // Ten rounds is below the current count, so each good sign-in replaces the hash the same way
    // an unsalted one is replaced.
    EXPECT_TRUE(core::verify_login("akello", "abc"));
    EXPECT_TRUE(core::verify_pin("2468"));
    u = core::get_user("akello");
    EXPECT_TRUE(salted(u->password_hash, testsupport::TEST_PASSWORD_ITERATIONS));
    EXPECT_TRUE(salted(*u->pin_hash, testsupport::TEST_PIN_ITERATIONS));
}

// PINs 1000 to 1019. Looking up the first, a middle and the last user shows that verify_pin
// searches every user with a PIN, not just the first few.
TEST_F(Users, PinUnlockFindsEachOfTwentyUsers) {
    for (int i = 0; i < 20; ++i)
        core::add_user("user" + std::to_string(i), "pw-12345", "", "Viewer", std::to_string(1000 + i));
    for (int i : {0, 7, 19})
        EXPECT_EQ(core::verify_pin(std::to_string(1000 + i))->username, "user" + std::to_string(i));
    // A PIN that no one has, and an empty one, both find nobody.
    EXPECT_FALSE(core::verify_pin("999"));
    EXPECT_FALSE(core::verify_pin(""));
}

// A book file whose users table lacks a column fails in words, not with a library exception.
TEST_F(Users, AUsersTableWithoutPasswordHashFailsWithOurOwnError) {
    // Drops the column that sign-in reads, then expects an error whose text names that column.
    core::ex("ALTER TABLE users DROP COLUMN password_hash");
    std::string message = error_of([] { core::verify_login("admin", "x"); });
    EXPECT_NE(message.find("password_hash"), std::string::npos) << message;
    EXPECT_NE(message, "(accepted)");
}

TEST_F(Users, PasswordAndPinChecks) {
    // Username and full name are stored trimmed. The password is hashed as given, and the PIN is
    // stored hashed.
    auto id = core::add_user("  akello ", "maize-2026", "  Akello Grace ", "Viewer", "4321");
    auto u = core::get_user("akello");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->id, id);
    EXPECT_EQ(u->full_name, "Akello Grace");
    EXPECT_EQ(u->role, "Viewer");
    EXPECT_TRUE(core::_check_pw("maize-2026", u->password_hash));
    ASSERT_TRUE(u->pin_hash);
    EXPECT_TRUE(core::_check_pw("4321", *u->pin_hash));

    auto signed_in = core::verify_login("akello", "maize-2026");
    ASSERT_TRUE(signed_in);
    EXPECT_EQ(signed_in->username, "akello");
    EXPECT_EQ(signed_in->full_name, "Akello Grace");
    EXPECT_EQ(signed_in->role, "Viewer");
    // Sign-in is case-sensitive in both the name and the password, and a blank inside a password
    // matters. An unknown user with an empty password is refused too.
    for (auto [name, password] : std::vector<std::pair<const char*, const char*>>{
             {"akello", "Maize-2026"}, {"Akello", "maize-2026"}, {"akello", "maize-20 26"}, {"nobody", ""}})
        EXPECT_FALSE(core::verify_login(name, password)) << name << "/" << password;
    // Passwords are stored trimmed, so blanks typed around one still sign in.
    EXPECT_TRUE(core::verify_login("akello", " maize-2026\t"));
    EXPECT_EQ(core::verify_pin("4321")->username, "akello");
    EXPECT_FALSE(core::verify_pin("1234"));
    // With one active user holding a PIN, quick unlock names that user.
    EXPECT_EQ(core::quick_unlock_user(), "akello");

    // Deactivating the user shuts off password sign-in, PIN unlock and quick unlock together.
    core::update_user(id, {.active = false});
    EXPECT_FALSE(core::verify_login("akello", "maize-2026"));
    EXPECT_FALSE(core::verify_pin("4321"));
    EXPECT_FALSE(core::quick_unlock_user());
}

// A PIN already in use cannot be given again, but a user made active again may bring one back.
TEST_F(Users, APinSharedByTwoActiveUsersSignsInNeither) {
    // The Admin holds PIN 1111 and is then deactivated, which frees that PIN for set_pin to give
    // to the Viewer.
    auto admin = core::add_user("okot", "pw1-12345", "", "Admin", "1111");
    auto viewer = core::add_user("apio", "pw2-12345", "", "Viewer");
    core::update_user(admin, {.active = false});
    core::set_pin("apio", "1111");
    // Reactivating is not checked against PINs, so two active users can end up sharing 1111.
    core::update_user(admin, {.active = true});
    // A PIN that matches two active users signs in neither of them.
    EXPECT_FALSE(core::verify_pin("1111"));
    core::update_user(viewer, {.active = false});
    // Once the Viewer is inactive again, the PIN belongs to one active user and unlocks that user.
    EXPECT_EQ(core::verify_pin("1111")->username, "okot");
}

TEST_F(Users, APinThatAnotherActiveUserHasIsRefused) {
    auto okot = core::add_user("okot", "pw1-12345", "", "Admin", "1111");
    // Older books hold unsalted hashes; those PINs are in use too.
    core::ex("INSERT INTO users(username, password_hash, pin_hash, role, active) VALUES(?, ?, ?, ?, 1)",
             {"old", SHA256_ABC, SHA256_2468, "Viewer"});
    // The dump is taken after all three users exist, so each refused attempt below must leave the
    // table exactly as it is now.
    auto apio = core::add_user("apio", "pw2-12345", "", "Viewer", "2222");
    std::string before = dump({"users"});
    const std::pair<const char*, std::function<void()>> attempts[] = {
        {"add", [] { core::add_user("nambi", "pw3-12345", "", "Viewer", "1111"); }},
        {"add over an old hash", [] { core::add_user("nambi", "pw3-12345", "", "Viewer", "2468"); }},
        {"update", [&] { core::update_user(apio, {.full_name = "Apio", .pin = "1111"}); }},
        {"set", [] { core::set_pin("apio", "2468"); }},
    };
    // The four attempts try to reuse 1111 through add_user and update_user, and the old row's
    // unsalted PIN through add_user and set_pin. Each must fail with the same text and store
    // nothing, including the full-name change bundled into the update.
    for (const auto& [name, attempt] : attempts) {
        SCOPED_TRACE(name);
        EXPECT_EQ(error_of(attempt), "That PIN is already in use.");
        EXPECT_EQ(dump({"users"}), before);
    }
    // A user's own PIN may be given again, and an inactive user's PIN is free.
    core::update_user(apio, {.pin = "2222"});
    core::set_pin("apio", "2222");
    core::update_user(okot, {.active = false});
    // With the 1111 holder inactive, a new user may take that PIN.
    core::add_user("nambi", "pw3-12345", "", "Viewer", "1111");
    EXPECT_EQ(core::verify_pin("1111")->username, "nambi");
    // The old row's unsalted PIN hash is still matched by verify_pin.
    EXPECT_EQ(core::verify_pin("2468")->username, "old");
}

// The seeded admin is the only active Admin, because the second Admin is deactivated before the
// checks.
TEST_F(Users, TheLastActiveAdminCannotBeDeactivatedOrDemoted) {
    auto admin = core::get_user("admin")->id;
    auto other = core::add_user("okot", "pw-12345", "", "Admin");
    core::update_user(other, {.active = false});  // an inactive Admin does not count
    auto viewer = core::add_user("apio", "pw-12345", "", "Viewer");
    std::string before = dump({"users"});
    // Each change would leave no active Admin. The lowercase role shows that role names are
    // compared exactly, so "admin" counts as a demotion.
    const std::pair<const char*, core::UserChanges> changes[] = {
        {"deactivate", {.active = false}},
        {"demote", {.role = "Accountant"}},
        {"both", {.role = "Viewer", .active = false}},
        {"a role spelt otherwise", {.role = "admin"}},
    };
    // Each refusal carries the same message and leaves the dump unchanged.
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        EXPECT_EQ(error_of([&] { core::update_user(admin, change); }),
                  "At least one active Admin must remain.");
        EXPECT_EQ(dump({"users"}), before);
    }
    // Everything else about the last Admin may change, and the other users are free.
    core::update_user(admin, {.username = "boss",
                              .full_name = "The Boss",
                              .password = "new-password",
                              .role = "Admin",
                              .active = true});
    // Deactivating a non-Admin is not limited by the rule.
    core::update_user(viewer, {.active = false});
    // With a second active Admin either may go.
    core::update_user(other, {.active = true});
    // With the second Admin active again, the first may be demoted. That leaves the second as the
    // last one, so deactivating it is refused.
    core::update_user(admin, {.role = "Viewer"});
    EXPECT_EQ(error_of([&] { core::update_user(other, {.active = false}); }),
              "At least one active Admin must remain.");
}

TEST_F(Users, AddAndUpdateRules) {
    try {
        // The username is trimmed before the uniqueness check, so " admin " collides with admin.
        core::add_user(" admin ", "x");
        FAIL();
    } catch (const core::Error& e) {
        EXPECT_STREQ(e.what(), "That username already exists.");
    }
    auto id = core::add_user("mukasa", "first-pass", "Mukasa John");
    // Without a role argument the user is an Accountant, and without a PIN argument no PIN hash is
    // stored.
    EXPECT_EQ(core::get_user("mukasa")->role, "Accountant");
    EXPECT_FALSE(core::get_user("mukasa")->pin_hash);

    std::string first = core::get_user("mukasa")->password_hash;
    // Empty fields in the changes: the username, password and PIN keep their values, while the
    // full name is cleared.
    core::update_user(id, {.username = "", .full_name = "", .password = "", .pin = ""});
    auto u = core::get_user("mukasa");
    EXPECT_EQ(u->full_name, "");  // an empty full name clears it
    EXPECT_EQ(u->password_hash, first);
    EXPECT_FALSE(u->pin_hash);

    // Changing role, password and PIN at once stores a new salted hash for each secret.
    core::update_user(id, {.username = "mukasa", .password = "second-pass", .pin = "9999", .role = "Admin"});
    u = core::get_user("mukasa");
    EXPECT_TRUE(core::_check_pw("second-pass", u->password_hash));
    ASSERT_TRUE(u->pin_hash);
    EXPECT_TRUE(core::_check_pw("9999", *u->pin_hash));
    EXPECT_EQ(u->role, "Admin");
    std::string pin = *u->pin_hash;
    // An empty PIN in update_user never removes the PIN. Only set_pin with empty text does that,
    // as a later test shows.
    core::update_user(id, {.pin = ""});
    EXPECT_EQ(core::get_user("mukasa")->pin_hash, pin);  // never removed here

    try {
        // Renaming onto an existing username is refused just as adding one is.
        core::update_user(id, {.username = "admin"});
        FAIL();
    } catch (const core::Error& e) {
        EXPECT_STREQ(e.what(), "That username already exists.");
    }
    try {
        // An id with no row gives this exact message rather than doing nothing.
        core::update_user(424242, {.full_name = "Ghost"});
        FAIL();
    } catch (const core::Error& e) {
        EXPECT_STREQ(e.what(), "User not found");
    }
    // The new username is trimmed before it is stored, so the lookup without blanks finds it.
    core::update_user(id, {.username = " mukasa.j "});
    EXPECT_TRUE(core::get_user("mukasa.j"));

    std::vector<std::string> names;
    for (const auto& user : core::list_users()) names.push_back(user.username);
    // Only two users exist at this point, and the test expects them in this order.
    EXPECT_EQ(names, (std::vector<std::string>{"admin", "mukasa.j"}));
}

// New passwords, wherever they come from, are stored trimmed and have at least 8 characters (not bytes);
// a refused one changes nothing. PINs keep their own rules, and older short passwords still sign in.
TEST_F(Users, NewPasswordsHaveAtLeastEightCharacters) {
    // A short password with blanks around it is written straight in through hash_pw, as a book
    // made before the length rule could hold.
    core::ex("INSERT INTO users(username, password_hash, role, active) VALUES('old', ?, 'Viewer', 1)",
             {core::hash_pw(" pw ")});
    // A two-digit PIN is accepted, so the eight-character rule applies to passwords only.
    auto id = core::add_user("okot", "okot-2026", "", "Viewer", "12");
    const std::string before = dump({"users"});
    // Each text is 7 characters or fewer once trimmed. The last is seven two-byte UTF-8
    // characters, 14 bytes, so the length is counted in characters. The tab-only one trims to
    // nothing.
    for (const char* short_one : {"seven77", "  seven77  ", "\t\t\t\t\t\t\t\t",
                                  "\xc5\x8b\xc5\x8b\xc5\x8b\xc5\x8b\xc5\x8b\xc5\x8b\xc5\x8b"}) {
        SCOPED_TRACE(short_one);
        // Both add_user and update_user refuse with the same text. The update also carries a
        // full-name change, which must not be stored either.
        EXPECT_EQ(error_of([&] { core::add_user("nambi", short_one); }), "Use at least 8 characters.");
        EXPECT_EQ(error_of([&] { core::update_user(id, {.full_name = "Okot", .password = short_one}); }),
                  "Use at least 8 characters.");
        EXPECT_EQ(dump({"users"}), before);
    }
    core::add_user("nambi", "  \xc5\x8b\xc5\x8bseven77  ");  // "ŋŋseven77": nine characters
    EXPECT_TRUE(core::_check_pw("\xc5\x8b\xc5\x8bseven77", core::get_user("nambi")->password_hash));
    core::update_user(id, {.password = " eight888 "});
    EXPECT_TRUE(core::_check_pw("eight888", core::get_user("okot")->password_hash));
    EXPECT_TRUE(core::verify_login("okot", "eight888"));
    // The old short password keeps working, because the length rule applies only when a password
    // is set.
    EXPECT_TRUE(core::verify_login("old", " pw "));
}

// set_pin with a PIN turns quick unlock on for that user, and with empty text clears the hash and
// turns it off.
TEST_F(Users, SetPinAddsAndRemoves) {
    core::add_user("nambi", "pw-12345");
    core::set_pin("nambi", "2468");
    EXPECT_EQ(core::verify_pin("2468")->username, "nambi");
    EXPECT_EQ(core::quick_unlock_user(), "nambi");
    core::set_pin("nambi", "");
    EXPECT_FALSE(core::get_user("nambi")->pin_hash);
    EXPECT_FALSE(core::quick_unlock_user());
}

TEST_F(Users, AuditLogNewestFirst) {
    core::log_audit("admin", "Signed in");
    // The first line is written before the clock is pinned here. The last assertion shows that it
    // carries the fixture's PINNED_NOW.
    core::pin_clock("2026-03-15T10:00:00");
    core::log_audit("admin", "Added user", "akello");
    core::log_audit("", "Signed out");
    // The two later lines share one timestamp, yet "Signed out", written last, comes first.
    // Newest-first order therefore holds even when timestamps are equal.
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
