/*
 * Loads libcurl at run time and binds the functions the client needs into one table shared by the
 * whole process.
 */
#include "net/curl_library.h"

#include "core/shared_library.h"

namespace tidora::service::net {

const CurlLibrary* curl_library(std::string* error) {
  // C++ initialises a local static once, even when threads race here.
  static LibraryOnce<CurlLibrary> once;
  return once.get(
      "libcurl.so.4", "libcurl",
      [](SharedLibrary& curl, CurlLibrary& library) {
        curl.bind(library.global_init, "curl_global_init");
        curl.bind(library.easy_init, "curl_easy_init");
        curl.bind(library.easy_setopt, "curl_easy_setopt");
        curl.bind(library.easy_perform, "curl_easy_perform");
        curl.bind(library.easy_getinfo, "curl_easy_getinfo");
        curl.bind(library.easy_cleanup, "curl_easy_cleanup");
        curl.bind(library.easy_strerror, "curl_easy_strerror");
        curl.bind(library.slist_append, "curl_slist_append");
        curl.bind(library.slist_free_all, "curl_slist_free_all");
        // Must precede the first easy handle; it runs through a pointer bound above, hence the
        // ok() test.
        if (curl.ok()) library.global_init(CURL_GLOBAL_DEFAULT);
      },
      error);
}

}  // namespace tidora::service::net
