/*
 * Keeps secrets in a map that lasts as long as the object, with one mutex held through each load,
 * save and remove so that threads can share it.
 */
#include <map>
#include <mutex>

#include "secrets/secret_store.h"

namespace tidora::service::secrets {
namespace {

class MemoryStore final : public SecretStore {
 public:
  Result<std::optional<std::string>> load(const std::string& key) override {
    std::lock_guard lock(mu_);
    auto it = secrets_.find(key);
    if (it == secrets_.end()) return std::optional<std::string>();
    // A copy, so the caller holds nothing inside the map once the lock is released.
    return std::optional<std::string>(it->second);
  }
  Status save(const std::string& key, const std::string& secret) override {
    std::lock_guard lock(mu_);
    secrets_[key] = secret;
    return Status::ok();
  }
  Status remove(const std::string& key) override {
    std::lock_guard lock(mu_);
    // Erasing an absent key does nothing, hence the plain ok.
    secrets_.erase(key);
    return Status::ok();
  }
  bool persistent() const override { return false; }

 private:
  std::mutex mu_;
  std::map<std::string, std::string> secrets_;
};

}  // namespace

std::unique_ptr<SecretStore> make_memory_store() { return std::make_unique<MemoryStore>(); }

}  // namespace tidora::service::secrets
