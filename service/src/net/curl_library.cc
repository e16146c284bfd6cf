#include "net/curl_library.h"

#include <dlfcn.h>

#include <mutex>

namespace tidora::service::net {

const CurlLibrary* curl_library(std::string* error) {
  static CurlLibrary library;
  static std::string failure;
  static bool loaded = false;
  static std::once_flag once;
  std::call_once(once, [] {
    void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      failure = std::string("libcurl could not be loaded: ") + dlerror();
      return;
    }
    bool complete = true;
    auto bind = [&](auto& fn, const char* name) {
      void* sym = dlsym(handle, name);
      if (!sym) complete = false;
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(sym);
    };
    bind(library.global_init, "curl_global_init");
    bind(library.easy_init, "curl_easy_init");
    bind(library.easy_setopt, "curl_easy_setopt");
    bind(library.easy_perform, "curl_easy_perform");
    bind(library.easy_getinfo, "curl_easy_getinfo");
    bind(library.easy_cleanup, "curl_easy_cleanup");
    bind(library.easy_strerror, "curl_easy_strerror");
    bind(library.slist_append, "curl_slist_append");
    bind(library.slist_free_all, "curl_slist_free_all");
    if (!complete) {
      failure = "libcurl lacks a function Tidora needs.";
      return;
    }
    library.global_init(CURL_GLOBAL_DEFAULT);
    loaded = true;
  });
  if (!loaded) {
    if (error) *error = failure;
    return nullptr;
  }
  return &library;
}

}  // namespace tidora::service::net
