// SharedLibrary: a system library opened when the service first needs it, with its functions bound
// by name. The service starts faster when libraries it may never use (libcurl before the first
// outbound request, libsecret before the first token) are not linked in. Not thread-safe by itself:
// callers open it once, under a std::call_once.
#pragma once

#include <dlfcn.h>

#include <string>
#include <type_traits>

namespace tidora::service {

class SharedLibrary {
 public:
  // Opens `soname`; on failure error() says "<name> could not be loaded: <reason>".
  SharedLibrary(const char* soname, const std::string& name) : name_(name) {
    handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) error_ = name_ + " could not be loaded: " + dlerror();
  }

  // Binds `fn` to the function `symbol`; a missing function makes the library incomplete. Binding
  // on a library that did not open leaves `fn` null.
  template <typename Fn>
  void bind(Fn& fn, const char* symbol) {
    void* found = handle_ ? dlsym(handle_, symbol) : nullptr;
    if (!found && error_.empty()) error_ = name_ + " lacks a function Tidora needs.";
    fn = reinterpret_cast<std::remove_reference_t<Fn>>(found);
  }

  // True when the library opened and every bound function was found.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  std::string name_;
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace tidora::service
