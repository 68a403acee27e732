#pragma once
// Fresh books for every test, with the clock pinned: a book file in its own temporary folder, or, when
// TAVELO_TEST_PG names a PostgreSQL server (scripts/with-postgres.sh starts a private one), a database of
// its own on that server beside the same temporary folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/db.h"
#include "core/document_lines.h"

namespace testsupport {

inline constexpr const char* PINNED_NOW = "2026-03-15T09:30:00";
// The work factors of the hashes that tests make (see core::_set_hash_iterations).
inline constexpr int TEST_PASSWORD_ITERATIONS = 1000;
inline constexpr int TEST_PIN_ITERATIONS = 100;

inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double Inf = std::numeric_limits<double>::infinity();

// One posting line as a test compares it: account code, debit, credit, description.
using Line = std::tuple<std::string, double, double, std::string>;

class BookTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The folder of this test, removed afterwards.
    const std::filesystem::path& dir() const { return dir_; }
    // The book file that TAVELO_FIN_DB names (on a server, a file that is not used).
    std::filesystem::path book() const { return dir_ / "finance.db"; }
    // Rows in a table of the book in use.
    static std::int64_t count(const std::string& table);
    // The id of the account with this code (which must exist).
    static std::int64_t id_of(const char* code);
    // The lines of a journal entry in the order they were posted.
    static std::vector<Line> lines(std::int64_t journal_id);
    // The journal row of an entry (which must exist).
    static core::Row entry(std::int64_t journal_id);
    // The id of the newest journal entry.
    static std::int64_t last_entry();
    // Every stored value of the tables, as text: what a refused operation must leave as it was.
    static std::string dump(std::initializer_list<const char*> tables);
    // The message of the core::Error that fn throws, or "(accepted)".
    static std::string error_of(const std::function<void()>& fn);

    // Opens the books anew and prepares them, as a program start would.
    static void restart();

  private:
    std::filesystem::path dir_;
    // The test's database on the server, dropped afterwards; empty for a book file.
    std::string database_;
    // HOME as it was before a test on a server moved it into the test's folder.
    bool moved_home_ = false;
    std::optional<std::string> old_home_;
};

// Whether the fixture put the test's books on a PostgreSQL server.
bool on_server();

// The base URI of the private test server (TAVELO_TEST_PG), or empty when tests use book files.
std::string test_server();
// A fresh, empty database on the test server under a name of this process's (dropping one of that name
// that a killed run left), and its URI; the screen tests' books use it too. Throws std::runtime_error
// with the server's words.
std::string make_test_database(const std::string& name);
// Drops a database that make_test_database made (connections still open to it are ended).
void drop_test_database(const std::string& name);

// Skips a test that is about the book file itself when its books are on a server, saying why.
#define SKIP_ON_SERVER(why)                                                       \
    do {                                                                          \
        if (::testsupport::on_server()) GTEST_SKIP() << "on a server, " << (why); \
    } while (0)

// Makes writes fail with `message`, as a full disk or a refusing database would: a trigger `name` that fires
// `when` ("BEFORE INSERT ON documents", "BEFORE UPDATE OF status ON documents") for the rows where `condition`
// holds (SQL on NEW and OLD; empty for every row). restart() removes it, as does allow(name).
void refuse(const std::string& name, const std::string& when, const std::string& condition,
            const std::string& message);
void allow(const std::string& name);

// Sets or unsets an environment variable for the life of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    bool had_;
    std::string old_;
};

// The whole content of a file.
std::string read_file(const std::filesystem::path& path);

// What a shell command printed (standard output and error together) and its exit status (-1 when it
// did not exit normally).
struct Command {
    int status = -1;
    std::string output;
};
Command run(const std::string& command);

// A line of an itemised document: on an item (no description: the item's name is used) or on an account.
inline core::DocumentLine doc_line(std::optional<std::int64_t> item, std::optional<std::int64_t> account, double qty,
                                   double price, const char* vat = core::VAT_STANDARD,
                                   std::string description = "") {
    core::DocumentLine l;
    l.item_id = item;
    l.account_id = account;
    l.qty = qty;
    l.unit_price = price;
    l.vat_code = vat;
    l.description = std::move(description);
    return l;
}

}  // namespace testsupport
