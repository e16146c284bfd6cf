// The web contexts of the run: one per data folder, each on a website data manager whose cookies
// are kept on disk in that folder, made on first use and kept until the run ends, so the next
// window of the same folder (a provider's next sign-in) finds its cookies again. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace tidora::shell::platform {

class WebContexts {
 public:
  WebContexts() = default;
  ~WebContexts();
  WebContexts(const WebContexts&) = delete;
  WebContexts& operator=(const WebContexts&) = delete;

  // The context keeping its data in DATA and its cache in CACHE. SETUP runs once, on a new
  // context, before any view uses it (the app's scheme is registered there).
  WebKitWebContext* for_folder(const std::filesystem::path& data, const std::filesystem::path& cache,
                               const std::function<void(WebKitWebContext*)>& setup);

 private:
  std::map<std::string, WebKitWebContext*> contexts_;
};

}  // namespace tidora::shell::platform
