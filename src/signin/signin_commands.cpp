#include "velko_signin/signin_commands.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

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

// Runs `step` for `call`; a step that ends by an exception still answers.
template <class Step>
void answering(const fw::Invoke& call, Step&& step) {
  try {
    step();
  } catch (...) {
    call.reject("worker");
  }
}

// What a step after a job gets: the job's result, or "worker" when it
// yielded nothing.
using AfterJob = std::function<void(SigninJobResult)>;

// Hands `job` to the blocking pool and returns at once: the task's worker is
// free while the job waits for the lock and the network, and `after` runs in
// a task of its own once the job has ended.
template <class Job>
void after_job(const fw::Invoke& call, Job job, AfterJob after) {
  fw::spawn_blocking(std::move(job), [call, after = std::move(after)](std::optional<SigninJobResult> result) {
    answering(call, [&] {
      after(result ? std::move(*result) : SigninJobResult(std::unexpected(std::string("worker"))));
    });
  });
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
  after_job(
      call,
      [dir = signin::signin_dir(), text = std::move(*text), mint]() mutable {
        return mint ? run_mint_job(std::move(dir), std::move(text)) : run_adopt_job(std::move(dir), std::move(text));
      },
      [call](SigninJobResult result) { answer(call, result); });
}

// Both forget commands: false when shared sign-in is off (no job runs, and
// `after` runs at once), else the forget job's result.
void forget_shared_signin(const fw::Invoke& call, AfterJob after) {
  if (!shared_signin_enabled()) {
    after(false);
    return;
  }
  after_job(
      call, [dir = signin::signin_dir()]() mutable { return run_forget_job(std::move(dir)); }, std::move(after));
}

// After a sign-out from the calling window: that window resets itself.
void reset_window_after_forget(const fw::Invoke& call, const SigninJobResult& result) {
  if (!result) {
    call.reject(result.error());
    return;
  }
  // The watcher and the focus hook need not act on the marker this
  // sign-out wrote.
  take_signout_marker(signin::signin_dir());
  signin_log("forget: this app clears its cookies now");
  const fw::Window& window = call.window();
  (void)window.clear_all_browsing_data();
  if (auto panel = weburl::parse(panel_url())) (void)window.navigate(panel->href());
  call.resolve(*result);
}

void forget_here_task(const fw::Invoke& call, OwnPageCheck own_page) {
  if (!own_page(call)) {
    call.reject("no");
    return;
  }
  forget_shared_signin(call, [call](SigninJobResult result) { reset_window_after_forget(call, result); });
}

// Starts `body` as a task that owns its copy of the call.
template <class Body>
void spawn_with(const fw::Invoke& call, Body body) {
  fw::spawn_task([call, body = std::move(body)] { answering(call, [&] { body(call); }); });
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
  spawn_with(call, [](const fw::Invoke& c) {
    forget_shared_signin(c, [c](SigninJobResult result) { answer(c, result); });
  });
}

void spawn_signin_forget_here(const fw::Invoke& call, OwnPageCheck own_page) {
  spawn_with(call, [own_page](const fw::Invoke& c) { forget_here_task(c, own_page); });
}

}  // namespace velko
