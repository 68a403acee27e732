#pragma once
// Writing a file so that no reader ever sees half of it: the bytes go into a new file beside the target,
// which is moved over the target in one rename once it is complete and on disk. A failure leaves an
// earlier file as it was and no new file behind.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace core {

class ReplacingFile {
  public:
    enum class Target {
        // A path the user chose: a link there is followed (the link stays), a device or a pipe is written
        // in place, and a file that is replaced keeps its permissions.
        Chosen,
        // A file of our own, perhaps in a folder that others can write to: whatever entry lies at the name,
        // a link included, is replaced and never written through, and the file is its owner's alone.
        Own,
    };

    // Every failure throws core::Error with `failure`, ": " and the system's reason.
    ReplacingFile(std::filesystem::path target, Target kind, std::string failure);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    void write(std::string_view bytes);
    // Appends the whole content of another file.
    void copy_from(const std::filesystem::path& source);
    // The file being written, for checks before it takes the target's place.
    const std::filesystem::path& path() const { return in_place_ ? target_ : temp_; }
    // Puts the file in the target's place; without this the new file is removed again.
    void commit();

  private:
    [[noreturn]] void fail(int err) const;

    std::filesystem::path target_, temp_;
    std::string failure_;
    int fd_ = -1;
    bool in_place_ = false;
};

// Whether a file name is one that ReplacingFile gives its new files: "." + target name + ".tavelo-" +
// eight lowercase hex digits + ".tmp". Earlier versions wrote "." + target + "." + eight hex + ".tmp";
// such a name counts too when its target is one of `older_targets`.
bool is_replacing_temp_name(std::string_view name, const std::vector<std::string>& older_targets = {});

// Removes the new files that a killed process left in the folder: names of our pattern only, regular
// files of this user only (no link is followed), and only those untouched for at least `min_age`, so
// that a file another window is still writing stays. Failures are ignored. Returns how many went.
int remove_leftover_temps(const std::filesystem::path& folder, const std::vector<std::string>& older_targets,
                          std::chrono::seconds min_age);

}  // namespace core
