#pragma once
#include <filesystem>
#include <string>

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The whole content of a file as bytes ("" when it cannot be read).
std::string readFile(const std::filesystem::path& file);
// Writes 3 KB of fixed noise over the middle of the file, as a damaged card or download has.
void spoilMiddle(const std::filesystem::path& file);

}  // namespace testing_support
