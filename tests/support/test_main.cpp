// The engine's tests run twice: on book files, and on a PostgreSQL server (registered with
// TAVELO_TEST_ON_SERVER=1). Without a server to run on, the second run is skipped as a whole with
// SKIPPED_NO_SERVER rather than failed, or run on files a second time.
#include <gtest/gtest.h>

#include <fnmatch.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
constexpr int SKIPPED_NO_SERVER = 77;

// Tests that do not run on a server, and why. Most are about the book file itself; the rest wait for a
// server form of what they check and are listed so that the server run shows them as skipped.
struct NotOnServer {
    const char* pattern;
    const char* why;
};
constexpr NotOnServer NOT_ON_SERVER[] = {
    {"Books.SecondStartChangesNothing", "reads the file's schema through pragma_table_info"},
    {"Books.FileLocationFollowsTheEnvironment", "about where the book file lives"},
    {"Books.DemoFileLivesBesideTheBooksAndKeepsItsOwnData", "about the demo file beside the book file"},
    {"Books.WritesOutsideAScopeCommitAtOnce", "reads what is committed through a second SQLite handle"},
    {"Books.OnlyTheOutermostScopeCommits", "reads what is committed through a second SQLite handle"},
    {"Books.AFailureRollsBackTheWholeScopeAndGoesOn", "reads what is committed through a second SQLite handle"},
    {"Books.AMigrationInsideAScopeBelongsToTheScope", "reads what is committed through a second SQLite handle"},
    {"Books.DatabaseFailuresCarrySQLiteMessage", "SQLite's own codes; the server's wording is in server_test"},
    {"Books.AFileThatIsNotABookIsRefusedAndLeftAsItWas", "about the book file"},
    {"Books.TheConnectionKeepsSQLitesDefencesOn", "SQLite's defences for files"},
    {"Books.ABookThatHoldsTriggersOrViewsIsRefusedUntouched", "about a book file from elsewhere"},
    {"Books.LeftoversOfInterruptedWritesGoAtTheNextStart", "files left beside the book file"},
    {"TwoPrograms.*", "SQLite's whole-file lock; a server's collisions are in server_test"},
    {"InvoiceNumbers.BooksWithANumberTakenTwiceStillOpen", "an older book file"},
    {"SeededDemo.LivesInItsOwnFileWithItsOwnAdministrator", "about the demo file"},
    {"DemoCompany.RealBooksGainNothing", "compares the real book file"},
    {"Erase.KeepingTheListsClearsOnlyTheActivity", "its safety copy is a file; a server's is in server_test"},
    {"Erase.AFailureWhileClearingLeavesTheBooksWhole", "its safety copy is a file; a server's is in server_test"},
    {"Erase.TheSafetyCopyIsTheOwnersAlone", "its safety copy is a file"},
    {"Erase.TwoErasesInOneSecondKeepBothCopies", "its safety copy is a file"},
    {"CredentialTest.ATokenThatOlderBooksHoldMovesIntoTheSecretServiceAndLeavesTheFile", "about a book file"},
    {"CredentialTest.EachBookFileKeepsItsOwnTokens", "about book files"},
    {"CredentialTest.AnOlderBookUsesAndKeepsItsOwnToken", "about an older book file"},
    {"Backups.*", "backups of a book file; a server's dump is in copy_test"},
    {"Search.OlderBooksGainTheIndexes", "the file's word index"},
    {"KilledMidAction.*", "kills a program writing the book file; on a server the load test kills a clerk mid-action"},
};

bool set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}
}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (set("TAVELO_TEST_ON_SERVER") && !set("TAVELO_TEST_PG")) {
        std::printf("Skipped: no PostgreSQL server for the tests (TAVELO_TEST_PG is not set; "
                    "scripts/with-postgres.sh starts one).\n");
        return SKIPPED_NO_SERVER;
    }
    if (set("TAVELO_TEST_ON_SERVER")) {
        std::string filter = ::testing::GTEST_FLAG(filter);
        for (const NotOnServer& n : NOT_ON_SERVER) {
            if (fnmatch(n.pattern, filter.c_str(), 0) == 0) {
                std::printf("Skipped on a server: %s.\n", n.why);
                return SKIPPED_NO_SERVER;
            }
        }
        std::string without;
        for (const NotOnServer& n : NOT_ON_SERVER) without += std::string(without.empty() ? "" : ":") + n.pattern;
        ::testing::GTEST_FLAG(filter) = filter + (filter.find('-') == std::string::npos ? "-" : ":") + without;
    }
    return RUN_ALL_TESTS();
}
