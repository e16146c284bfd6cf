// CurlLibrary: libcurl, loaded on the first outbound request rather than at start. libcurl and
// the TLS, Kerberos and LDAP libraries it brings take longer to load than the rest of the start-up,
// and most starts answer the UI before any request leaves. Thread-safe; loaded once.
#pragma once

#include <curl/curl.h>

#include <string>

namespace tidora::service::net {

struct CurlLibrary {
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

// The loaded library, or nullptr with the reason in `error` when it cannot be loaded.
const CurlLibrary* curl_library(std::string* error);

}  // namespace tidora::service::net
