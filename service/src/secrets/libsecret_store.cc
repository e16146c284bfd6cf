/*
 * Keeps one text secret per key in the desktop's Secret Service, calling libsecret through
 * function pointers looked up at run time. load, save and remove work alike: each gets the pointer
 * table from libsecret(), returns its reason if there is none, and makes one blocking call with
 * the shared schema(). Whether that call set a GError decides success, and failure() turns the
 * error into a Status. The store object holds no state; the table and the schema are
 * function-local statics.
 */
#include <libsecret/secret.h>

#include "core/shared_library.h"
#include "secrets/secret_store.h"

namespace tidora::service::secrets {
namespace {

// libsecret and GLib are loaded on first use, on the sign-in loader's thread, so that they cost
// the start-up nothing.
struct Libsecret {
  // The variable arguments here, in store_sync and in clear_sync are attribute name and value
  // pairs ended by a null. Without that last nullptr the callee would read past its arguments.
  gchar* (*lookup_sync)(const SecretSchema*, GCancellable*, GError**, ...);
  gboolean (*store_sync)(const SecretSchema*, const gchar*, const gchar*, const gchar*, GCancellable*, GError**, ...);
  gboolean (*clear_sync)(const SecretSchema*, GCancellable*, GError**, ...);
  void (*password_free)(gchar*);
  void (*error_free)(GError*);
  SecretService* (*service_get_sync)(SecretServiceFlags, GCancellable*, GError**);
  SecretCollection* (*collection_for_alias_sync)(SecretService*, const gchar*, SecretCollectionFlags, GCancellable*,
                                                 GError**);
  void (*object_unref)(gpointer);
};

const Libsecret* libsecret(std::string* error) {
  static LibraryOnce<Libsecret> once;
  return once.get(
      "libsecret-1.so.0", "libsecret",
      [](SharedLibrary& secret, Libsecret& lib) {
        secret.bind(lib.lookup_sync, "secret_password_lookup_sync");
        secret.bind(lib.store_sync, "secret_password_store_sync");
        secret.bind(lib.clear_sync, "secret_password_clear_sync");
        secret.bind(lib.password_free, "secret_password_free");
        secret.bind(lib.error_free, "g_error_free");
        secret.bind(lib.service_get_sync, "secret_service_get_sync");
        secret.bind(lib.collection_for_alias_sync, "secret_collection_for_alias_sync");
        secret.bind(lib.object_unref, "g_object_unref");
      },
      error);
}

const SecretSchema* schema() {
  static const SecretSchema kSchema = [] {
    SecretSchema schema{};
    // The name is saved with each item and matched on lookup, so changing it would hide the
    // sign-ins people have already stored.
    schema.name = "io.tidora.desktop.Token";
    schema.flags = SECRET_SCHEMA_NONE;
    // The other attribute slots stay zeroed by the braces above, and the first one with a null
    // name ends the list.
    schema.attributes[0] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return schema;
  }();
  return &kSchema;
}

Status failure(const Libsecret* lib, GError* error, const char* what) {
  // The message belongs to the GError, so it is copied before the error is freed. `what` completes
  // the sentence: "be read" gives "The system secret store could not be read: ...".
  std::string reason = error && error->message ? error->message : "unknown error";
  if (error) lib->error_free(error);
  return Status::error(ErrorKind::kInternal, std::string("The system secret store could not ") + what + ": " + reason);
}

class LibsecretStore final : public SecretStore {
 public:
  Result<std::optional<std::string>> load(const std::string& key) override {
    std::string why;
    const Libsecret* lib = libsecret(&why);
    if (!lib) return internal_error(why);
    GError* error = nullptr;
    gchar* secret = lib->lookup_sync(schema(), nullptr, &error, "account", key.c_str(), nullptr);
    if (error) return failure(lib, error, "be read");
    // Null without an error means that no item matches, which is an empty result and not a
    // failure.
    if (!secret) return std::optional<std::string>();
    std::string out(secret);
    lib->password_free(secret);
    return std::optional<std::string>(std::move(out));
  }
  Status save(const std::string& key, const std::string& secret) override {
    std::string why;
    const Libsecret* lib = libsecret(&why);
    if (!lib) return internal_error(why);
    GError* error = nullptr;
    std::string label = "Tidora sign-in (" + key + ")";
    // An item with the same account is updated in place, so saving again under a key leaves one
    // item. The label is only what keyring tools display.
    lib->store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &error, "account",
                    key.c_str(), nullptr);
    if (error) return failure(lib, error, "store the sign-in");
    return Status::ok();
  }
  Status remove(const std::string& key) override {
    std::string why;
    const Libsecret* lib = libsecret(&why);
    if (!lib) return internal_error(why);
    GError* error = nullptr;
    // When nothing matches, the call returns false but sets no error, so removing an absent key
    // succeeds.
    lib->clear_sync(schema(), nullptr, &error, "account", key.c_str(), nullptr);
    if (error) return failure(lib, error, "remove the sign-in");
    return Status::ok();
  }
  bool persistent() const override { return true; }
  bool keyring_to_be_made() override {
    std::string why;
    const Libsecret* lib = libsecret(&why);
    if (!lib) return false;
    GError* error = nullptr;
    SecretService* service = lib->service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (error || !service) {
      if (error) lib->error_free(error);
      return false;
    }
    SecretCollection* collection =
        lib->collection_for_alias_sync(service, "default", SECRET_COLLECTION_NONE, nullptr, &error);
    // Only a clean answer of "no such collection" counts as missing. With an error the state is
    // unknown, and the answer is false.
    const bool missing = collection == nullptr && error == nullptr;
    if (error) lib->error_free(error);
    if (collection) lib->object_unref(collection);
    lib->object_unref(service);
    return missing;
  }
};

}  // namespace

std::unique_ptr<SecretStore> make_system_store() { return std::make_unique<LibsecretStore>(); }

}  // namespace tidora::service::secrets
