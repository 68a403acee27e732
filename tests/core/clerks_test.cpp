// Several programs doing the same thing to the same books at the same moment, as clerks at two desks
// would: the work is done once and the others are told why in words. On a book file the programs take
// turns; on a server they really run together and the server's collisions are run again.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/core.h"
#include "tests/support/book_fixture.h"

namespace {

using testsupport::BookTest;

constexpr int CLERKS = 4;

class Clerks : public BookTest {
  protected:
    void SetUp() override {
        BookTest::SetUp();
        core::init_db();
    }

    // Runs work in CLERKS programs that start together, and returns what each was told: "ok <result>" or
    // the message of the error it met.
    std::vector<std::string> at_once(const std::function<std::string()>& work) {
        core::close_db();  // each program opens the books itself
        int go[2];
        if (::pipe(go) != 0) return {};
        std::vector<std::pair<pid_t, int>> clerks;
        for (int c = 0; c < CLERKS; ++c) {
            int told[2];
            if (::pipe(told) != 0) return {};
            pid_t pid = ::fork();
            if (pid == 0) {
                ::close(go[1]);
                ::close(told[0]);
                char b;
                if (::read(go[0], &b, 1) != 0) ::_exit(2);  // starts when the pipe closes, all at once
                std::string said;
                try {
                    said = "ok " + work();
                } catch (const std::exception& e) {
                    said = e.what();
                }
                bool sent = ::write(told[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
                ::_exit(sent ? 0 : 3);
            }
            ::close(told[1]);
            clerks.emplace_back(pid, told[0]);
        }
        ::close(go[0]);
        ::close(go[1]);
        std::vector<std::string> said;
        for (auto [pid, from] : clerks) {
            std::string text;
            char buf[512];
            for (ssize_t n; (n = ::read(from, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
            ::close(from);
            int status = -1;
            ::waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            said.push_back(text);
        }
        return said;
    }

    static int count_of(const std::vector<std::string>& said, const std::string& text) {
        int n = 0;
        for (const std::string& s : said) n += s == text;
        return n;
    }
};

// The month's rent is due and every clerk signs in at the same second: it is posted once.
TEST_F(Clerks, ARecurringItemPostsOnceWhenAllSignInTogether) {
    std::int64_t rent = core::add_recurring("Expense", "Office rent", 300000, id_of("5200"), id_of("1000"), 5);
    auto said = at_once([] { return std::to_string(core::apply_recurring("clerk")); });
    EXPECT_EQ(count_of(said, "ok 1"), 1) << testing::PrintToString(said);
    EXPECT_EQ(count_of(said, "ok 0"), CLERKS - 1) << testing::PrintToString(said);
    EXPECT_EQ(count("journal WHERE memo = 'Office rent (recurring)'"), 1);
    EXPECT_EQ((*core::q1("SELECT last_applied FROM recurring WHERE id = ?", {rent}))[0].str(),
              "2026-03");
}

// Every clerk presses "Run payroll" for March together: one run, the others are told it is saved.
TEST_F(Clerks, APayrollMonthRunsOnceWhenAllRunItTogether) {
    core::add_employee("Nakato Grace", "Mill operator", 850000);
    core::add_employee("Okello John", "Farm hand", 400000);
    auto said = at_once([] { return std::to_string(core::run_payroll("2026-03", "clerk")); });
    EXPECT_EQ(count_of(said, "ok 2"), 1) << testing::PrintToString(said);
    EXPECT_EQ(count_of(said, "Payroll for 2026-03 is already saved."), CLERKS - 1) << testing::PrintToString(said);
    EXPECT_EQ(count("payroll WHERE period = '2026-03'"), 2);
}

// Ten bags on hand and every clerk sells four: two sales go through, the others are told what is left,
// and the stock never goes below nothing.
TEST_F(Clerks, StockNeverGoesBelowNothingThroughSalesAtOnce) {
    std::int64_t maize = core::add_item("Maize grain", "bag");
    core::record_stock_move(maize, core::STOCK_PURCHASE, 10, 90000);
    auto said = at_once([maize] { return core::strf("%g", core::record_stock_move(maize, core::STOCK_SALE, 4)); });
    EXPECT_EQ(count_of(said, "ok 6") + count_of(said, "ok 2"), 2) << testing::PrintToString(said);
    EXPECT_EQ(count_of(said, "Only 2 bag in stock."), CLERKS - 2) << testing::PrintToString(said);
    EXPECT_EQ((*core::q1("SELECT qty FROM items WHERE id = ?", {maize}))[0].num(), 2);
}

}  // namespace
