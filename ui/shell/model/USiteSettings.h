#pragma once
// The maker's web site and support address. Both are empty unless the build
// names them (CMake cache variables BRINDLECAST_WEB_SITE and
// BRINDLECAST_SUPPORT_EMAIL); environment variables of the same names, when
// set, take their place at run time. With none set nothing is contacted.
#include <string>

class TSiteSettings {
 public:
  // "http://host[:port]" (a bare host gets "http://"), no trailing "/";
  // empty when none is configured.
  static std::string WebSite();
  static std::string SupportEmail();
  // The product's home page, WebSite + "/brindlecast/"; empty without a site.
  static std::string HomepageUrl();
  // "mailto:" + SupportEmail; empty without an address.
  static std::string SupportMailto();
};
