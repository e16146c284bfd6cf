/*
 * Looks a context up by the text of its data folder's path and, on a miss, builds the data
 * manager, the context on it, the cookie storage and the caller's setup, in that order. The map
 * owns the reference from creation, which the destructor drops.
 */
#include "platform/webkitgtk/web_contexts.h"

namespace tidora::shell::platform {

WebContexts::~WebContexts() {
  for (auto& [folder, context] : contexts_) g_object_unref(context);
}

WebKitWebContext* WebContexts::for_folder(const std::filesystem::path& data, const std::filesystem::path& cache,
                                          const std::function<void(WebKitWebContext*)>& setup) {
  const auto key = data.string();
  // A hit ignores CACHE and SETUP: the first call for a folder decides both.
  if (const auto at = contexts_.find(key); at != contexts_.end()) return at->second;
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                      "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  // Without this the cookies of a sign-in never reach the disk.
  const auto cookies = (data / "cookies.sqlite").string();
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager), cookies.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  g_object_unref(manager);
  if (setup) setup(context);
  contexts_.emplace(key, context);
  return context;
}

}  // namespace tidora::shell::platform
