// The session's Secret Service stores, reads and deletes an item.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

namespace {

const SecretSchema* smoke_schema() {
  static const SecretSchema schema = {
      "org.velko.test.Smoke",
      SECRET_SCHEMA_NONE,
      {{"probe", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

TEST(SecretSmoke, StoreReadDelete) {
  GError* error = nullptr;
  ASSERT_TRUE(secret_password_store_sync(smoke_schema(), SECRET_COLLECTION_DEFAULT, "smoke item",
                                         "s3cret", nullptr, &error, "probe", "one", nullptr))
      << (error ? error->message : "");

  gchar* found = secret_password_lookup_sync(smoke_schema(), nullptr, &error, "probe", "one", nullptr);
  ASSERT_EQ(error, nullptr) << error->message;
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found, "s3cret");
  secret_password_free(found);

  EXPECT_TRUE(secret_password_clear_sync(smoke_schema(), nullptr, &error, "probe", "one", nullptr));
  ASSERT_EQ(error, nullptr);
  found = secret_password_lookup_sync(smoke_schema(), nullptr, &error, "probe", "one", nullptr);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(error, nullptr);
}

}  // namespace
