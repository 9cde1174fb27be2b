/*
 * Owns a fresh directory and removes it with its contents when the object dies. path_ is the whole
 * state: non-empty means ownership, and a move passes it on and empties the source, so a single
 * object does the removal. The write and read helpers throw on failure, while the destructor
 * ignores errors.
 */
#include "testing/TempDir.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace fixtures {

TempDir::TempDir(std::string_view prefix) {
    const char* base = std::getenv("TMPDIR");
    fs::path root = (base && *base) ? fs::path(base) : fs::path("/tmp");
    std::string pattern = (root / (std::string(prefix) + "XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    // mkdtemp replaces the six X in place, so it needs a writable, terminated buffer.
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    path_ = buf.data();
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    // Make sub-folders writable first, so tests may leave read-only folders behind.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // is_directory() follows links, so links are excluded to leave targets outside the tree
        // alone. The mode changes before increment() tries to enter the folder.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TempDir& TempDir::operator=(TempDir&& other) noexcept {
    if (this != &other) {
        // old takes over the current directory and deletes it at the end of this block.
        TempDir old(std::move(*this));
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

fs::path TempDir::write(std::string_view relative, std::string_view bytes, unsigned mode) const {
    fs::path p = path_ / relative;
    writeFile(p, bytes, mode);
    return p;
}

std::string TempDir::read(std::string_view relative) const { return readFile(path_ / relative); }

fs::path TempDir::mkdir(std::string_view relative) const {
    fs::path p = path_ / relative;
    fs::create_directories(p);
    return p;
}

void TempDir::writeFile(const fs::path& file, std::string_view bytes, unsigned mode) {
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot write " + file.string());
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + file.string());
    }
    // Comes after the stream has closed, and replaces the mode outright so that the umask has no
    // say in it.
    fs::permissions(file, static_cast<fs::perms>(mode), fs::perm_options::replace);
}

std::string TempDir::readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream s;
    // An empty file sets failbit on s, but str() still returns an empty string.
    s << in.rdbuf();
    return s.str();
}

}  // namespace fixtures
