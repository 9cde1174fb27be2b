#pragma once
// Settings file, identification lines and the HTTP client factory of the updater.
#include <memory>
#include <string>
#include <vector>

#include "updater/novalift/HttpClient.hpp"
#include "updater/novalift/Runtime.hpp"

namespace UpdateEinstellungen {

void OpenSettings(UpdateRoutinen::Runtime& rt, const std::string& folder);
std::string GetLicenceData(const UpdateRoutinen::Runtime& rt);
void GetLicenceList(const UpdateRoutinen::Runtime& rt, std::vector<std::string>& list);
std::unique_ptr<HttpClient> NewHttpClient(UpdateRoutinen::Runtime& rt);
std::string HeaderValue(const HttpClient& client, const std::string& name);

}  // namespace UpdateEinstellungen
