// SharedLibrary: a system library opened when the service first needs it, with its functions bound
// by name. The service starts faster when libraries it may never use (libcurl before the first
// outbound request, libsecret before the first token) are not linked in. Not thread-safe by itself:
// LibraryOnce below opens one once, under a std::call_once.
#pragma once

#include <dlfcn.h>

#include <mutex>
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

// A table of one library's functions, opened and bound on first use and kept for the run: the
// first call binds it, every later call answers the same table or the same reason it failed.
template <typename Table>
class LibraryOnce {
 public:
  // `bind(library, table)` binds the table's functions and may then do the library's own set-up.
  // Answers the table, or null with the reason in `error` (when given).
  template <typename Bind>
  const Table* get(const char* soname, const char* name, Bind bind, std::string* error) {
    std::call_once(once_, [&] {
      SharedLibrary library(soname, name);
      bind(library, table_);
      loaded_ = library.ok();
      if (!loaded_) failure_ = library.error();
    });
    if (!loaded_) {
      if (error) *error = failure_;
      return nullptr;
    }
    return &table_;
  }

 private:
  std::once_flag once_;
  Table table_{};
  std::string failure_;
  bool loaded_ = false;
};

}  // namespace tidora::service
