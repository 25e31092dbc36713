#include "velko_signin/signin_commands.h"

#include <shared_signin/signin_dir.h>
#include <shared_signin/vault.h>
#include <weburl/url.h>

#include "velko/panel.h"
#include "velko_signin/bounded_record_read.h"
#include "velko_signin/signin_jobs.h"
#include "velko_signin/signin_log.h"
#include "velko_signin/signin_site.h"
#include "velko_signin/signin_switch.h"
#include "velko_signin/signout_epoch.h"

namespace velko {
namespace {

void answer(const fw::Invoke& call, const SigninJobResult& result) {
  if (result) {
    call.resolve(*result);
  } else {
    call.reject(result.error());
  }
}

// A job on the blocking pool, awaited by the task; "worker" when it yields
// nothing.
template <class Job>
SigninJobResult await_job(Job&& job) {
  auto result = fw::run_blocking(std::forward<Job>(job));
  if (!result) return std::unexpected(std::string("worker"));
  return std::move(*result);
}

// The task body of mint and share; `mint` picks the argument and the job.
void session_task(const fw::Invoke& call, OwnPageCheck own_page, bool mint) {
  auto text = call.arg_string(mint ? "access" : "ticket");
  if (!text) {
    call.reject(text.error().message);
    return;
  }
  if (!own_page(call)) {
    call.reject("no");
    return;
  }
  if (!shared_signin_enabled()) {
    call.resolve(false);
    return;
  }
  answer(call, await_job([dir = signin::signin_dir(), text = std::move(*text), mint]() mutable {
           return mint ? run_mint_job(std::move(dir), std::move(text))
                       : run_adopt_job(std::move(dir), std::move(text));
         }));
}

SigninJobResult forget_shared_signin() {
  if (!shared_signin_enabled()) return false;
  return await_job([dir = signin::signin_dir()]() mutable { return run_forget_job(std::move(dir)); });
}

void forget_here_task(const fw::Invoke& call, OwnPageCheck own_page) {
  if (!own_page(call)) {
    call.reject("no");
    return;
  }
  const SigninJobResult result = forget_shared_signin();
  if (!result) {
    call.reject(result.error());
    return;
  }
  // This window resets itself; the watcher and the focus hook need not act
  // on the marker this sign-out wrote.
  take_signout_marker(signin::signin_dir());
  signin_log("forget: this app clears its cookies now");
  const fw::Window& window = call.window();
  (void)window.clear_all_browsing_data();
  if (auto panel = weburl::parse(panel_url())) (void)window.navigate(panel->href());
  call.resolve(*result);
}

// Starts `body` as a task that owns its copy of the call; a task that ends
// by an exception still answers.
template <class Body>
void spawn_with(const fw::Invoke& call, Body body) {
  fw::spawn_task([call, body = std::move(body)] {
    try {
      body(call);
    } catch (...) {
      call.reject("worker");
    }
  });
}

}  // namespace

void velko_signin_state(const fw::Invoke& call, OwnPageCheck own_page) {
  if (!own_page(call)) {
    call.reject("no");
    return;
  }
  bool signed_in = false;
  if (shared_signin_enabled()) {
    auto record = read_record_within(signin_site().vault);
    signed_in = record && record->has_value();
  }
  call.resolve(fw::Json{{"signed_in", signed_in}});
}

void velko_signin_mint(const fw::Invoke& call, OwnPageCheck own_page) {
  spawn_with(call, [own_page](const fw::Invoke& c) { session_task(c, own_page, /*mint=*/true); });
}

void spawn_signin_share(const fw::Invoke& call, OwnPageCheck own_page) {
  spawn_with(call, [own_page](const fw::Invoke& c) { session_task(c, own_page, /*mint=*/false); });
}

void spawn_signin_forget(const fw::Invoke& call) {
  spawn_with(call, [](const fw::Invoke& c) { answer(c, forget_shared_signin()); });
}

void spawn_signin_forget_here(const fw::Invoke& call, OwnPageCheck own_page) {
  spawn_with(call, [own_page](const fw::Invoke& c) { forget_here_task(c, own_page); });
}

}  // namespace velko
