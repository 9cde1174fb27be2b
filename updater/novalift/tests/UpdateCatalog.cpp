#include "updater/novalift/tests/UpdateCatalog.hpp"

#include <stdexcept>

#include "updater/codec/Md5.hpp"
#include "updater/testsupport/ArchiveBuilder.hpp"

namespace novalift_test {

UpdateCatalog& UpdateCatalog::Program(std::string key, std::string release, std::string version, std::string mainExe) {
  programs_.push_back({std::move(key), std::move(release), std::move(version), std::move(mainExe), {}});
  return *this;
}

UpdateCatalog& UpdateCatalog::File(std::string name, std::string contents, FileOptions options) {
  if (programs_.empty()) throw std::logic_error("File before Program");
  programs_.back().files.push_back({std::move(name), std::move(contents), std::move(options)});
  return *this;
}

// The text goes unchanged to the very end, so without a section header of its own it continues the
// last section.
UpdateCatalog& UpdateCatalog::Raw(std::string lines) {
  raw_ += lines;
  return *this;
}

// The first match wins when two programs list the same name.
const UpdateCatalog::Entry* UpdateCatalog::Find(const std::string& name) const {
  for (const auto& p : programs_)
    for (const auto& e : p.files)
      if (e.name == name) return &e;
  return nullptr;
}

std::string UpdateCatalog::EntryDigest(const std::string& name) const {
  const Entry* e = Find(name);
  if (!e) throw std::logic_error("unknown file " + name);
  if (e->options.bare) return "??";
  return e->options.digest ? *e->options.digest : updater::Md5Hex(e->contents);
}

std::string UpdateCatalog::RenderIni() const {
  std::string prg = "[Prg]\n", versions = "[Versions]\n", mainExe = "[MainEXE]\n", sections, filePath = "[FilePath]\n",
              fileInfo = "[FileInfo]\n", fileForce = "[FileForce]\n", reg = "[register]\n";
  for (const auto& p : programs_) {
    prg += p.key + "=" + p.release + "\n";
    versions += p.key + "=" + p.version + "\n";
    if (!p.mainExe.empty()) mainExe += p.key + "=" + p.mainExe + "\n";
    sections += "\n[" + p.key + "]\n";
    int n = 0;
    for (const auto& e : p.files) {
      std::string digest = EntryDigest(e.name);
      std::string entry = e.options.bare ? e.name : e.name + "|" + digest;
      sections += "f" + std::to_string(++n) + "=" + entry + "\n";
      if (!e.options.folder.empty()) filePath += e.name + "=" + e.options.folder + "\n";
      if (e.options.time)
        fileInfo += e.name + "|" + digest + "=" + std::to_string(*e.options.time) + "|" +
                    std::to_string(e.contents.size()) + "\n";
      if (e.options.force) fileForce += e.name + "=1\n";
      if (e.options.registered) reg += e.name + "=1\n";
    }
  }
  return prg + "\n" + versions + "\n" + mainExe + "\n" + filePath + "\n" + fileInfo + "\n" + fileForce + "\n" + reg +
         sections + raw_;
}

std::string UpdateCatalog::FileTarget(const std::string& name, const std::string& base) const {
  std::string encoded;
  // Only spaces are encoded: "Neue Datei.txt" becomes "Neue%20Datei.txt", then ".bz2." and the
  // digest follow.
  for (char c : name) encoded += c == ' ' ? std::string("%20") : std::string(1, c);
  return base + encoded + ".bz2." + EntryDigest(name);
}

void UpdateCatalog::Serve(fixtures::HttpServer& server, const std::string& base) const {
  server.route(base + "current", fixtures::HttpAnswer::ok(updater::testsupport::Bzip2(RenderIni())));
  for (const auto& p : programs_)
    for (const auto& e : p.files)
      server.route(
          FileTarget(e.name, base),
          fixtures::HttpAnswer::ok(e.options.served ? *e.options.served : updater::testsupport::Bzip2(e.contents)));
}

}  // namespace novalift_test
