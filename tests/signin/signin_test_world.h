// What the in-process sign-in tests share: the fake web application reached
// directly, a sign-in directory of their own, a record user name of their
// own (tests running at once never meet in the store), and the log lines
// that one operation wrote.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <shared_signin/signed_out_marker.h>
#include <shared_signin/vault.h>
#include <velko_signin/signin_site.h>

#include "env_guard.h"
#include "fake_webapp.h"
#include "temp_dir.h"

namespace signin_app_test {

inline const std::string kToken = "abcdefghijklmnop";
inline const std::string kNewToken = "NEWrefresh-token.0123456789";
inline const std::string kTicket = "ticket-0123456789abcdef";

inline std::string record_json(const std::string& token = kToken, const std::string& user = "u1") {
  return R"({"v":1,"user_id":")" + user + R"(","refresh_token":")" + token + R"(","updated_at":7})";
}

// Standard error of whatever runs between start() and lines().
class StderrCapture {
 public:
  StderrCapture() { ::testing::internal::CaptureStderr(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  ~StderrCapture() {
    if (!taken_) (void)::testing::internal::GetCapturedStderr();
  }
  std::vector<std::string> lines() {
    taken_ = true;
    const std::string text = ::testing::internal::GetCapturedStderr();
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
      const auto end = text.find('\n', at);
      if (end == std::string::npos) {
        out.push_back(text.substr(at) + "<no newline>");
        break;
      }
      out.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return out;
  }

 private:
  bool taken_ = false;
};

struct World {
  fake::FakeWebApp& app;
  signin_test::TempDir tmp;
  signin_test::EnvGuard env;
  std::filesystem::path dir = tmp / "signin";
  velko::SigninSite site;

  explicit World(fake::FakeWebApp& fake) : app(fake) {
    static std::atomic<int> counter{0};
    site = {{app.origin(), app.ca_path()},
            {signin::vault_params().service,
             "app-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++)}};
    velko::signin_testing::use_signin_site(site);
    env.set("VELKO_SIGNIN_DIR", dir.string());
    env.unset("VELKO_SHARED_SIGNIN");
    app.clear_routes();
    app.clear_requests();
  }
  ~World() { (void)signin::vault_delete(site.vault); }

  [[nodiscard]] std::optional<std::string> stored() const {
    auto read = signin::vault_read(site.vault);
    return read ? *read : std::optional<std::string>("<store error>");
  }
  void store(const std::string& secret) const { ASSERT_TRUE(signin::vault_store(site.vault, secret)); }
  void set_marker(std::int64_t value) const {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "signed-out-at") << value << "\n";
  }
};

// A suite's tests share one fake web application (starting its server per
// test is slow); each test gets a World of its own.
class WorldTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { app_ = new fake::FakeWebApp(); }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }
  static inline fake::FakeWebApp* app_ = nullptr;
  World w{*app_};
};

}  // namespace signin_app_test
