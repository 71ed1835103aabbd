/*
 * Works out the site and support addresses anew at each call, from the environment or else from
 * the built-in value, and derives the home page and mail links from them.
 */
#include "USiteSettings.h"

#include <cstdlib>

#include "core/USysUtils.h"

#ifndef BRINDLECAST_WEB_SITE_DEFAULT
#define BRINDLECAST_WEB_SITE_DEFAULT ""
#endif
#ifndef BRINDLECAST_SUPPORT_EMAIL_DEFAULT
#define BRINDLECAST_SUPPORT_EMAIL_DEFAULT ""
#endif

namespace {
std::string Setting(const char* name, const char* builtIn) {
  // A variable that is set but empty still replaces the built-in value, so it can switch an
  // address off.
  const char* value = std::getenv(name);
  return Trim(value ? value : builtIn);
}
}  // namespace

std::string TSiteSettings::WebSite() {
  std::string site = Setting("BRINDLECAST_WEB_SITE", BRINDLECAST_WEB_SITE_DEFAULT);
  if (site.empty()) return site;
  if (site.find("://") == std::string::npos) site = "http://" + site;
  while (!site.empty() && site.back() == '/') site.pop_back();
  return site;
}

std::string TSiteSettings::SupportEmail() {
  return Setting("BRINDLECAST_SUPPORT_EMAIL", BRINDLECAST_SUPPORT_EMAIL_DEFAULT);
}

std::string TSiteSettings::HomepageUrl() {
  const std::string site = WebSite();
  return site.empty() ? site : site + "/brindlecast/";
}

std::string TSiteSettings::SupportMailto() {
  const std::string address = SupportEmail();
  return address.empty() ? address : "mailto:" + address;
}
