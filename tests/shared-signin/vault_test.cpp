// The shared record in the session's real Secret Service (gnome-keyring),
// side by side with another program that uses the same item (secret-tool).
#include "shared_signin/vault.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <unistd.h>

#include <atomic>
#include <set>

#include "child_process.h"
#include "secret_tool.h"

namespace {

using signin_test::kToolFailed;
using signin_test::secret_tool;

const std::string kToken = "abcdefghijklmnop";
const std::string kService = "ir.velko.desktop.signin";

// A user name of its own per test, so that tests running at the same time
// never meet in the store.
signin::VaultParams fresh_params() {
  static std::atomic<int> counter{0};
  return {kService, "test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++)};
}

std::string coordinates(const signin::VaultParams& p) {
  return "service '" + p.service + "' username '" + p.user + "' target default";
}

// Writes an item as another program would: its own application tag.
bool store_as_other_program(const signin::VaultParams& p, const std::string& secret, const std::string& tag) {
  return secret_tool("store --label='other program' " + coordinates(p) + " application '" + tag + "'", &secret) !=
         kToolFailed;
}

// How many items hold the coordinates (secret-tool prints one "[/path]"
// line per item).
int item_count(const signin::VaultParams& p) {
  const std::string out = secret_tool("search --all " + coordinates(p));
  if (out == kToolFailed) return 0;
  int count = 0;
  for (std::size_t at = 0; at < out.size(); at = out.find('\n', at) + 1) {
    if (out.compare(at, 2, "[/") == 0) ++count;
    if (out.find('\n', at) == std::string::npos) break;
  }
  return count;
}

// The attribute names of every item at the coordinates, read with libsecret
// itself (secret-tool hides "xdg:schema" in a line of its own).
std::vector<std::set<std::string>> stored_attribute_names(const signin::VaultParams& p) {
  GHashTable* query = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(query, const_cast<char*>("service"), const_cast<char*>(p.service.c_str()));
  g_hash_table_insert(query, const_cast<char*>("username"), const_cast<char*>(p.user.c_str()));
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  GList* items = service ? secret_service_search_sync(service, nullptr, query, SECRET_SEARCH_ALL, nullptr, &error)
                         : nullptr;
  std::vector<std::set<std::string>> out;
  for (GList* node = items; node != nullptr; node = node->next) {
    GHashTable* attributes = secret_item_get_attributes(static_cast<SecretItem*>(node->data));
    std::set<std::string> names;
    GHashTableIter iter;
    gpointer key = nullptr;
    g_hash_table_iter_init(&iter, attributes);
    while (g_hash_table_iter_next(&iter, &key, nullptr)) names.insert(static_cast<const char*>(key));
    g_hash_table_unref(attributes);
    out.push_back(std::move(names));
  }
  g_list_free_full(items, g_object_unref);
  if (service) g_object_unref(service);
  if (error) g_error_free(error);
  g_hash_table_unref(query);
  return out;
}

std::string valid_json(const std::string& user = "u1") {
  return R"({"v":1,"user_id":")" + user + R"(","refresh_token":")" + kToken + R"(","updated_at":7})";
}

class Vault : public testing::Test {
 protected:
  void TearDown() override { (void)signin::vault_delete(params_); }
  signin::VaultParams params_ = fresh_params();
};

TEST(VaultParams, AreTheSharedCoordinates) {
  const auto params = signin::vault_params();
  EXPECT_EQ(params.service, "ir.velko.desktop.signin");
  EXPECT_EQ(params.user, "shared");
  const auto entry = signin::vault_entry(params);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->target, "default");
  EXPECT_EQ(entry->label, "shared@ir.velko.desktop.signin:default (velko-shared-signin v0.1.0)");
  EXPECT_FALSE(signin::vault_entry({"", "shared"}));
}

TEST_F(Vault, StoreReadDeleteAndMissing) {
  auto missing = signin::read_record(params_);
  ASSERT_TRUE(missing) << missing.error();
  EXPECT_FALSE(missing->has_value());
  EXPECT_TRUE(signin::vault_delete(params_)) << "deleting nothing is success";

  const auto record = signin::SharedRecord::make("u1", kToken);
  ASSERT_TRUE(signin::vault_store(params_, record->to_json()));
  auto read = signin::read_record(params_);
  ASSERT_TRUE(read) << read.error();
  ASSERT_TRUE(read->has_value());
  EXPECT_EQ(**read, *record);

  // Writing again replaces the item.
  const auto second = signin::SharedRecord::make("u2", kToken + "x");
  ASSERT_TRUE(signin::vault_store(params_, second->to_json()));
  EXPECT_EQ(signin::read_record(params_).value(), second);
  EXPECT_EQ(item_count(params_), 1);

  ASSERT_TRUE(signin::vault_delete(params_));
  EXPECT_EQ(signin::read_record(params_).value(), std::nullopt);
}

TEST_F(Vault, ItemWrittenByAnotherProgramIsReadAndThenReplaced) {
  ASSERT_TRUE(store_as_other_program(params_, valid_json("other1"), "another-client"));
  auto read = signin::read_record(params_);
  ASSERT_TRUE(read && read->has_value());
  EXPECT_EQ((*read)->user_id(), "other1");
  EXPECT_EQ((*read)->updated_at(), 7);

  const auto ours = signin::SharedRecord::make("ours1", kToken);
  ASSERT_TRUE(signin::vault_store(params_, ours->to_json()));
  EXPECT_EQ(item_count(params_), 1) << "writing leaves exactly one item";
  EXPECT_EQ(signin::read_record(params_).value(), ours);
  EXPECT_EQ(secret_tool("lookup " + coordinates(params_)), ours->to_json());
}

TEST_F(Vault, DeleteRemovesEveryMatchingItem) {
  ASSERT_TRUE(store_as_other_program(params_, valid_json("a"), "client-a"));
  ASSERT_TRUE(store_as_other_program(params_, valid_json("b"), "client-b"));
  ASSERT_EQ(item_count(params_), 2);
  ASSERT_TRUE(signin::vault_delete(params_));
  EXPECT_EQ(item_count(params_), 0);
}

TEST_F(Vault, SecretThatIsNotUtf8IsAStoreError) {
  ASSERT_TRUE(store_as_other_program(params_, "{\"v\":1,\xff}", "another-client"));
  auto read = signin::read_record(params_);
  ASSERT_FALSE(read);
  EXPECT_FALSE(read.error().empty());
}

struct StoredCase {
  const char* name;
  std::string text;
  bool is_record;
};

class VaultStoredText : public testing::TestWithParam<StoredCase> {
 protected:
  void TearDown() override { (void)signin::vault_delete(params_); }
  signin::VaultParams params_ = fresh_params();
};

TEST_P(VaultStoredText, ReadsAsRecordOrNoRecordAndStaysStored) {
  ASSERT_TRUE(signin::vault_store(params_, GetParam().text));
  auto read = signin::read_record(params_);
  ASSERT_TRUE(read) << "a bad text is no record, never a store error: " << read.error();
  EXPECT_EQ(read->has_value(), GetParam().is_record);
  // Reading never repairs or deletes.
  EXPECT_EQ(signin::vault_read(params_).value(), GetParam().text);
}

const std::string T = kToken;

INSTANTIATE_TEST_SUITE_P(
    ReaderRules, VaultStoredText,
    testing::Values(StoredCase{"canonical", valid_json(), true},
                    StoredCase{"extra_member", R"({"x":[1],"v":1,"user_id":"u1","refresh_token":")" + T + R"("})", true},
                    StoredCase{"other_order", R"({"refresh_token":")" + T + R"(","v":1,"user_id":"u1"})", true},
                    StoredCase{"white_space", "\n {\"v\":1,\"user_id\":\"u1\",\"refresh_token\":\"" + T + "\"}\t", true},
                    StoredCase{"four_element_array", R"([1,"u1",")" + T + R"(",3])", true},
                    StoredCase{"v_2", R"({"v":2,"user_id":"u1","refresh_token":")" + T + R"("})", false},
                    StoredCase{"v_string", R"({"v":"1","user_id":"u1","refresh_token":")" + T + R"("})", false},
                    StoredCase{"token_15", R"({"v":1,"user_id":"u1","refresh_token":"abcdefghijklmno"})", false},
                    StoredCase{"duplicate_key", R"({"v":1,"v":1,"user_id":"u1","refresh_token":")" + T + R"("})", false},
                    StoredCase{"not_json", "not json at all", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The real coordinates: found by exactly the lookup another program uses.
TEST(VaultSharedItem, OursIsFoundBySecretToolUnderTheRealCoordinates) {
  const auto params = signin::vault_params();
  const auto record = signin::SharedRecord::make("real1", kToken);
  ASSERT_TRUE(signin::vault_store(params, record->to_json()));
  EXPECT_EQ(secret_tool("lookup service ir.velko.desktop.signin username shared"), record->to_json());
  const std::string attributes = secret_tool("search --all service ir.velko.desktop.signin username shared", nullptr, true);
  EXPECT_NE(attributes.find("attribute.target = default"), std::string::npos) << attributes;
  EXPECT_NE(attributes.find("attribute.application = velko-shared-signin"), std::string::npos) << attributes;
  EXPECT_NE(attributes.find("label = shared@ir.velko.desktop.signin:default (velko-shared-signin v0.1.0)"),
            std::string::npos)
      << attributes;
  // Exactly the four attributes the other programs store, no schema name.
  const std::set<std::string> four = {"application", "service", "target", "username"};
  EXPECT_EQ(stored_attribute_names(params), std::vector<std::set<std::string>>{four});
  ASSERT_TRUE(signin::vault_delete(params));
  EXPECT_EQ(secret_tool("lookup service ir.velko.desktop.signin username shared"), kToolFailed);
}

// Runs only as a child whose session bus address leads nowhere.
TEST(VaultWithoutService, DISABLED_EveryOperationIsAStoreError) {
  const auto params = fresh_params();
  const auto read = signin::read_record(params);
  ASSERT_FALSE(read);
  EXPECT_FALSE(read.error().empty());
  const auto stored = signin::vault_store(params, valid_json());
  ASSERT_FALSE(stored);
  EXPECT_FALSE(stored.error().empty());
  const auto deleted = signin::vault_delete(params);
  ASSERT_FALSE(deleted);
  EXPECT_FALSE(deleted.error().empty());
}

TEST(VaultWithoutService, NoSecretServiceOnTheBusGivesErrors) {
  EXPECT_EQ(signin_test::run_self_as_child("VaultWithoutService.DISABLED_EveryOperationIsAStoreError",
                                           {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velko-no-bus"}}),
            0);
}

}  // namespace
