#include "shell/startup.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

#include <velko/app_context.h>

#include "shell/app_command.h"
#include "shell/fatal.h"
#include "shell/setup_app.h"
#include "shell/signin_hooks.h"
#include "shell/start_address.h"
#include "shell/window_title.h"

namespace velko {
namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

void reopen_if_closed(int fd) noexcept {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
  int opened = open("/dev/null", O_RDWR);
  if (opened < 0) std::abort();
  if (opened != fd) {
    if (dup2(opened, fd) < 0) std::abort();
    close(opened);
  }
}

struct ContextJob {
  BuiltinAssets assets;
  std::optional<fw::AppContext> context;
};

void* build_context_thread(void* data) noexcept {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->context.emplace(build_app_context(std::move(job->assets)));
  } catch (const std::exception& error) {
    fatal("failed to build the application context", error.what());
  } catch (...) {
    fatal("failed to build the application context", "unknown error");
  }
  return nullptr;
}

}  // namespace

void prepare_process() noexcept {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) reopen_if_closed(fd);
  std::signal(SIGPIPE, SIG_IGN);
}

void set_webkit_switches() {
  for (const char* name : {"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"}) {
    setenv(name, "1", /*overwrite=*/0);
  }
}

fw::AppContext build_context_on_large_stack() {
  ContextJob job{BuiltinAssets{}, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, kContextStackBytes);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, &build_context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal("unable to create thread with 8MiB stack", std::strerror(rc));
  rc = pthread_join(thread, nullptr);
  if (rc != 0) fatal("unable to create thread with 8MiB stack", std::strerror(rc));
  return std::move(*job.context);
}

void shell_main(int argc, char** argv, fw::SetupHook after_setup) {
  prepare_process();
  const std::vector<std::string> args(argv, argv + argc);
  if (auto mode = scan_maintenance_option(args)) std::exit(run_maintenance_mode(*mode));

  set_webkit_switches();
  std::string start_url = choose_start_url(args);
  SetupCapture capture{window_title(), std::move(start_url)};

  fw::Builder builder;
  builder.invoke_handler(&dispatch_app_command);
  builder.setup([capture = std::move(capture),
                 after = std::move(after_setup)](const fw::App& app) -> fw::Result<> {
    auto done = setup_app(app, capture);
    if (done && after) done = after(app);
    if (!done) fatal("Failed to setup app: ", done.error().message);
    return done;
  });
  builder.context(build_context_on_large_stack());

  auto status = builder.run();
  if (!status) fatal("error while running velko desktop shell", status.error().message);
  // Sign-in jobs may still be inside curl and TLS: no exit handlers under them.
  fw::end_process(*status);
}

}  // namespace velko
