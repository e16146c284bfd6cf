#include <libsecret/secret.h>

#include "secrets/secret_store.h"

namespace tidora::service::secrets {
namespace {

const SecretSchema* schema() {
  static const SecretSchema kSchema = [] {
    SecretSchema schema{};
    schema.name = "io.tidora.desktop.Token";
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return schema;
  }();
  return &kSchema;
}

Status failure(GError* error, const char* what) {
  std::string reason = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return Status::error(ErrorKind::kInternal, std::string("The system secret store could not ") + what + ": " + reason);
}

class LibsecretStore final : public SecretStore {
 public:
  Result<std::optional<std::string>> load(const std::string& key) override {
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "account", key.c_str(), nullptr);
    if (error) return failure(error, "be read");
    if (!secret) return std::optional<std::string>();
    std::string out(secret);
    secret_password_free(secret);
    return std::optional<std::string>(std::move(out));
  }
  Status save(const std::string& key, const std::string& secret) override {
    GError* error = nullptr;
    std::string label = "Tidora sign-in (" + key + ")";
    secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &error,
                               "account", key.c_str(), nullptr);
    if (error) return failure(error, "store the sign-in");
    return Status::ok();
  }
  Status remove(const std::string& key) override {
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "account", key.c_str(), nullptr);
    if (error) return failure(error, "remove the sign-in");
    return Status::ok();
  }
  bool persistent() const override { return true; }
};

}  // namespace

std::unique_ptr<SecretStore> make_system_store() { return std::make_unique<LibsecretStore>(); }

}  // namespace tidora::service::secrets
