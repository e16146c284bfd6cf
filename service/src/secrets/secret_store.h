// SecretStore: where the service keeps a refresh token between runs. The system store (Secret
// Service through libsecret on Linux) keeps it encrypted under the person's login; the memory store
// keeps it for this process only. Behind an interface so tests use the memory store and can make
// the store fail. Implementations are thread-safe.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/status.h"

namespace tidora::service::secrets {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The secret under `key`; nothing when none is stored (not an error). Fails when the store cannot
  // be reached.
  virtual Result<std::optional<std::string>> load(const std::string& key) = 0;
  virtual Status save(const std::string& key, const std::string& secret) = 0;
  // Removing a key that holds nothing is not an error.
  virtual Status remove(const std::string& key) = 0;
  // True when secrets outlive the process.
  virtual bool persistent() const = 0;
  // True when the first save will make the system ask the person to create a keyring (the Secret
  // Service runs but has no default collection yet); false when it has one, or cannot be asked.
  virtual bool keyring_to_be_made() { return false; }
};

std::unique_ptr<SecretStore> make_memory_store();
// The Secret Service store; every call fails with a reason when no Secret Service is running.
std::unique_ptr<SecretStore> make_system_store();

}  // namespace tidora::service::secrets
