// TempDir: a fresh folder made with mkdtemp under $TMPDIR (or /tmp), removed with
// everything in it when the object goes away.
//
//   fixtures::TempDir dir;                       // e.g. /tmp/fx-Ab12Cd
//   auto p = dir.write("a/b.txt", "bytes");      // parents are created, returns the full path
//   std::string s = dir.read("a/b.txt");
//   auto q = dir / "c.pem";                       // just a path, nothing is created
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace fixtures {

class TempDir {
public:
    // The prefix is part of the folder name; it may contain blanks or quotes.
    explicit TempDir(std::string_view prefix = "fx-");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&& other) noexcept;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view relative) const { return path_ / relative; }

    // Writes bytes to a path relative to the folder (parents created), with the given mode.
    std::filesystem::path write(std::string_view relative, std::string_view bytes, unsigned mode = 0644) const;
    std::string read(std::string_view relative) const;
    // Makes a sub-folder (and parents); returns its path.
    std::filesystem::path mkdir(std::string_view relative) const;

    // Whole-file helpers for any path; both throw std::runtime_error on failure.
    static void writeFile(const std::filesystem::path& file, std::string_view bytes, unsigned mode = 0644);
    static std::string readFile(const std::filesystem::path& file);

private:
    std::filesystem::path path_;
};

}  // namespace fixtures
