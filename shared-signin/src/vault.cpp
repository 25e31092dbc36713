/*
 * Keeps the shared record as an item in the desktop's Secret Service through libsecret. Reading,
 * storing and deleting all turn the parameters into an entry of service, user and target and
 * search by those three attributes, so items from other programs with the same coordinates are
 * found as well. Storing writes first and cleans up afterwards, leaving one item on success;
 * reading takes the first match; deleting removes the matches one by one. GLib objects sit in
 * owning pointers, and errors travel back as message texts.
 */
#include "shared_signin/vault.h"

#include <libsecret/secret.h>

#include <memory>
#include <string_view>
#include <vector>

#include "shared_signin/config.h"
#include "shared_signin/unicode_text.h"

namespace signin {
namespace {

// The attributes that name the item, for searching. Matching ignores the
// schema name, so items that other programs wrote under another schema (or
// none) are found too.
const SecretSchema* record_schema() {
  static const SecretSchema schema = {
      "org.freedesktop.Secret.Generic",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// unique_ptr never calls its deleter for a null pointer, so none of these tests for one.
struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct HashUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct ItemListFree {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using Service = std::unique_ptr<SecretService, ObjectUnref>;
using Attributes = std::unique_ptr<GHashTable, HashUnref>;
using Value = std::unique_ptr<SecretValue, ValueUnref>;
using ItemList = std::unique_ptr<GList, ItemListFree>;

// Takes a GError out parameter's result as a message text.
std::string take_message(GError* raw, const char* fallback) {
  // Owns the error from here on; the text is copied into the result before the error is freed, and
  // a null error or message gives the fallback.
  std::unique_ptr<GError, ErrorFree> error(raw);
  return error && error->message ? error->message : fallback;
}

std::expected<Service, std::string> open_service() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (service == nullptr) return std::unexpected(take_message(error, "no Secret Service"));
  return Service(service);
}

// Borrowed strings: the entry outlives every call that uses the table.
Attributes lookup_attributes(const VaultEntry& entry) {
  // Created without destroy functions, so the table frees neither keys nor values; that is why
  // literals and the entry's own strings can go in.
  Attributes table(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(entry.service.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>("username"), const_cast<char*>(entry.user.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>("target"), const_cast<char*>(entry.target.c_str()));
  return table;
}

// Every item with the entry's coordinates, unlocked where possible, secrets
// loaded.
std::expected<ItemList, std::string> find_items(SecretService* service, const VaultEntry& entry) {
  const Attributes attributes = lookup_attributes(entry);
  GError* error = nullptr;
  // Without SECRET_SEARCH_ALL only one match would come back, and the clean-up in vault_store and
  // the loop in vault_delete would miss the others.
  const auto flags =
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
  GList* items = secret_service_search_sync(service, record_schema(), attributes.get(), flags, nullptr, &error);
  if (error != nullptr) {
    if (items) g_list_free_full(items, g_object_unref);
    return std::unexpected(take_message(error, "search failed"));
  }
  // GLib's empty list is a null pointer, so a null ItemList means nothing was found and is no
  // failure.
  return ItemList(items);
}

// The returned view points into the secret value kept by `holder`, so it is good only while
// `holder` lives and is not reset.
std::optional<std::string_view> secret_bytes(SecretItem* item, Value& holder) {
  holder.reset(secret_item_get_secret(item));
  if (!holder) return std::nullopt;
  gsize length = 0;
  const gchar* data = secret_value_get(holder.get(), &length);
  return std::string_view(data ? data : "", data ? length : 0);
}

bool has_attribute(SecretItem* item, const char* name, std::string_view expected) {
  // The table is a reference of our own and must outlive `value`, which points into it.
  Attributes attributes(secret_item_get_attributes(item));
  const auto* value = static_cast<const char*>(g_hash_table_lookup(attributes.get(), name));
  return value != nullptr && expected == value;
}

std::expected<void, std::string> delete_item(SecretItem* item) {
  GError* error = nullptr;
  if (!secret_item_delete_sync(item, nullptr, &error)) return std::unexpected(take_message(error, "delete failed"));
  return {};
}


// The entry, the service and every item at its coordinates: the start of
// every operation below.
struct Found {
  VaultEntry entry;
  Service service;
  ItemList items;
};

std::expected<Found, std::string> open_items(const VaultParams& params) {
  auto entry = vault_entry(params);
  if (!entry) return std::unexpected(entry.error());
  auto service = open_service();
  if (!service) return std::unexpected(service.error());
  auto items = find_items(service->get(), *entry);
  if (!items) return std::unexpected(items.error());
  return Found{std::move(*entry), std::move(*service), std::move(*items)};
}

}  // namespace

VaultParams vault_params() { return {"ir.velko.desktop.signin", "shared"}; }

std::expected<VaultEntry, std::string> vault_entry(const VaultParams& params) {
  // An empty name is refused before the service is contacted, whichever operation asked.
  if (params.service.empty() || params.user.empty())
    return std::unexpected(std::string("empty service or user name"));
  // The label is descriptive only; searches go by the attributes.
  std::string label = params.user + "@" + params.service + ":" + kVaultTarget + " (" + kVaultApplicationTag +
                      " v" + kVaultClientVersion + ")";
  return VaultEntry{params.service, params.user, kVaultTarget, std::move(label)};
}

std::expected<std::optional<std::string>, std::string> vault_read(const VaultParams& params) {
  auto found = open_items(params);
  if (!found) return std::unexpected(found.error());
  if (!found->items) return std::optional<std::string>();
  Value holder;
  // With several matches the first in the list is read and the rest are ignored.
  const auto bytes = secret_bytes(static_cast<SecretItem*>(found->items.get()->data), holder);
  if (!bytes) return std::unexpected(std::string("the item's secret could not be read (locked)"));
  if (!text::is_valid_utf8(*bytes)) return std::unexpected(std::string("the stored secret is not valid UTF-8"));
  return std::optional<std::string>(std::string(*bytes));
}

std::expected<std::optional<SharedRecord>, std::string> read_record(const VaultParams& params) {
  auto text = vault_read(params);
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::optional<SharedRecord>();
  // Text that from_json refuses comes out as an empty optional, just like a missing item; only a
  // vault failure gives an error.
  return SharedRecord::from_json(**text);
}

std::expected<std::optional<SharedRecord>, std::string> read_record(const SigninConfig& config) {
  return read_record(config.vault);
}

std::expected<void, std::string> vault_store(const VaultParams& params, const std::string& secret) {
  const auto entry = vault_entry(params);
  if (!entry) return std::unexpected(entry.error());
  auto service = open_service();
  if (!service) return std::unexpected(service.error());

  Attributes attributes = lookup_attributes(*entry);
  // The tag goes on the stored item only. Searches leave it out, so they also match items without
  // it.
  g_hash_table_insert(attributes.get(), const_cast<char*>("application"), const_cast<char*>(kVaultApplicationTag));
  Value value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
  GError* error = nullptr;
  // No schema here: libsecret would store its name as a fifth attribute,
  // "xdg:schema", which the items of the other programs do not carry.
  if (!secret_service_store_sync(service->get(), nullptr, attributes.get(), SECRET_COLLECTION_DEFAULT,
                                 entry->label.c_str(), value.get(), nullptr, &error))
    return std::unexpected(take_message(error, "store failed"));

  // The store replaced our own earlier item; items that another program
  // wrote under the same coordinates are removed so that exactly one stays.
  // Writing first means a failure here never leaves the store empty.
  auto items = find_items(service->get(), *entry);
  if (!items) return std::unexpected(items.error());
  bool kept = false;
  for (GList* node = items->get(); node != nullptr; node = node->next) {
    auto* item = static_cast<SecretItem*>(node->data);
    Value holder;
    const auto bytes = secret_bytes(item, holder);
    // Say the search returns A and B, both tagged and holding the new secret, and an untagged C: A
    // is kept, B and C are deleted. An item whose secret cannot be read is deleted too.
    const bool ours = has_attribute(item, "application", kVaultApplicationTag) && bytes && *bytes == secret;
    if (ours && !kept) {
      kept = true;
      continue;
    }
    // A failed deletion ends the clean-up with an error although the new secret is already stored.
    if (auto removed = delete_item(item); !removed) return removed;
  }
  if (!kept) return std::unexpected(std::string("the stored item is not found again"));
  return {};
}

// Finding no item is success, so a second call after a complete one also succeeds. The first
// failure stops the loop and leaves later items in place; a repeated call searches afresh.
std::expected<void, std::string> vault_delete(const VaultParams& params) {
  auto found = open_items(params);
  if (!found) return std::unexpected(found.error());
  for (GList* node = found->items.get(); node != nullptr; node = node->next)
    if (auto removed = delete_item(static_cast<SecretItem*>(node->data)); !removed) return removed;
  return {};
}

}  // namespace signin
