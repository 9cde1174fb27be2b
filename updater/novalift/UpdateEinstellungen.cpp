#include "updater/novalift/UpdateEinstellungen.hpp"

#include "updater/common/Text.hpp"

namespace UpdateEinstellungen {

void OpenSettings(UpdateRoutinen::Runtime& rt, const std::string& folder) {
  rt.State.Settings.emplace(SettingsFile::Open(folder));
}

std::string GetLicenceData(const UpdateRoutinen::Runtime& rt) {
  std::string v = rt.Ini().ReadString("Config", "LizenzDaten", "");
  return v.empty() ? "Default" : v;
}

void GetLicenceList(const UpdateRoutinen::Runtime& rt, std::vector<std::string>& list) {
  list = rt.Ini().Values("LizenzDaten");
  if (list.empty()) list.push_back(GetLicenceData(rt));
}

std::unique_ptr<HttpClient> NewHttpClient(UpdateRoutinen::Runtime& rt) {
  std::unique_ptr<HttpClient> client = rt.NewClient();
  if (rt.State.UseProxy) {
    const IniFile& ini = rt.Ini();
    client->ProxyHost = ini.ReadString("Proxy", "Host", "");
    client->ProxyPort = ini.ReadString("Proxy", "Port", "8080");
    client->ProxyUser = ini.ReadString("Proxy", "Login", "");
    client->ProxyPass = ini.ReadString("Proxy", "Password", "");
  }
  std::string ua = "Novalift (" + rt.State.Version + "): " + GetLicenceData(rt);
  // A control byte in a header value would end the header line.
  for (char& c : ua)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  client->UserAgent = ua;
  return client;
}

std::string HeaderValue(const HttpClient& client, const std::string& name) {
  for (const std::string& line : client.Headers())
    if (line.compare(0, name.size(), name) == 0)
      return updater::Trim(line.size() > name.size() ? line.substr(name.size() + 1) : "");
  return "";
}

}  // namespace UpdateEinstellungen
