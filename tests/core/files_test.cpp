// Files written beside their target and moved over it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/error.h"
#include "core/files.h"
#include "tests/support/book_fixture.h"

namespace {

namespace fs = std::filesystem;
using core::ReplacingFile;
using testsupport::read_file;

// put writes the bytes exactly as given, and entries counts what is in the test folder, so a
// leftover temporary file beside the target shows up.
class Files : public testsupport::BookTest {
  protected:
    static void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir()), {})); }
};

// In a folder others can write to, a link planted at the name must not lead the write elsewhere.
TEST_F(Files, OwnFilesReplaceALinkAtTheNameAndAreTheOwnersAlone) {
    fs::path victim = dir() / "victim.txt", target = dir() / "doc.pdf";
    put(victim, "keep me");
    fs::create_symlink(victim, target);
    // The Own target replaces a symlink at the name instead of writing through it. The link's
    // destination keeps its text, and the new file has mode 0600.
    ReplacingFile out(target, ReplacingFile::Target::Own, "Could not write");
    out.write("new");
    out.commit();
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(read_file(target), "new");
    EXPECT_EQ(read_file(victim), "keep me");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(Files, WithoutCommitTheEarlierFileStaysAndNothingIsLeftBeside) {
    fs::path target = dir() / "out.csv";
    put(target, "earlier");
    size_t before = entries();
    // Both target kinds write into a temporary path beside the target, never into the target
    // itself.
    for (auto kind : {ReplacingFile::Target::Chosen, ReplacingFile::Target::Own}) {
        {
            ReplacingFile out(target, kind, "Cannot write");
            out.write("half of it");
            EXPECT_NE(out.path(), target);
        }
        EXPECT_EQ(read_file(target), "earlier");
        EXPECT_EQ(entries(), before);
    }
}

TEST_F(Files, AFolderAtTheNameIsRefusedWithTheSystemsReason) {
    // The message is the given prefix, a colon, and the system's error text.
    EXPECT_EQ(error_of([&] { ReplacingFile(dir(), ReplacingFile::Target::Own, "Cannot write here"); }),
              "Cannot write here: Is a directory");
}

}  // namespace
