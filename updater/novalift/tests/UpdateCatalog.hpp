#pragma once
// The server side of the update protocol for tests: renders current.ini, compresses it and
// serves it and every file (as name.bz2.md5) from a loopback HTTP(S) server.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testing/HttpServer.hpp"

namespace novalift_test {

struct FileOptions {
  std::optional<int64_t> time;        // FileInfo time (UTC seconds); none: no FileInfo
  std::string folder;                 // FilePath (name form)
  bool force = false;                 // FileForce
  bool registered = false;            // register
  std::optional<std::string> digest;  // entry digest instead of the real MD5 ("" for "name|")
  bool bare = false;                  // entry without "|" (digest "??")
  std::optional<std::string> served;  // body served instead of bzip2(contents)
};

class UpdateCatalog {
 public:
  UpdateCatalog& Program(std::string key, std::string release, std::string version, std::string mainExe = "");
  UpdateCatalog& File(std::string name, std::string contents, FileOptions options = {});
  // Extra raw lines appended to current.ini.
  UpdateCatalog& Raw(std::string lines);

  std::string RenderIni() const;
  // Routes <base>current and every file; base like "/upd/".
  void Serve(fixtures::HttpServer& server, const std::string& base = "/upd/") const;
  // The request target a file is fetched under.
  std::string FileTarget(const std::string& name, const std::string& base = "/upd/") const;
  std::string EntryDigest(const std::string& name) const;

 private:
  struct Entry {
    std::string name, contents;
    FileOptions options;
  };
  struct Prg {
    std::string key, release, version, mainExe;
    std::vector<Entry> files;
  };
  const Entry* Find(const std::string& name) const;
  std::vector<Prg> programs_;
  std::string raw_;
};

}  // namespace novalift_test
