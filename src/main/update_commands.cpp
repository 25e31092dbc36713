#include "shell/update_commands.h"

#include "shell/installer.h"
#include "shell/own_page.h"
#include "shell/unicode_text.h"

namespace velko {
namespace {

constexpr const char* kProgressEvent = "velko://update-progress";

// The own-page check, then the slot; nullptr when the call was answered.
UpdateSlot* trusted_slot(const fw::Invoke& call) {
  // Only the panel itself may hand the program something to run.
  if (!is_trusted_main_webview(call)) {
    call.reject("update: not the application's own page");
    return nullptr;
  }
  auto* slot = call.app().state<UpdateSlot>();
  if (slot == nullptr) call.reject("state poisoned");
  return slot;
}

}  // namespace

fw::Result<> emit_update_progress(const fw::App& app, const UpdateProgress& progress) {
  return app.emit_json(kProgressEvent, update_progress_json(progress));
}

void velko_update_begin(const fw::Invoke& call) {
  UpdateSlot* slot = trusted_slot(call);
  if (slot == nullptr) return;
  auto filename = call.arg_string_view("filename");
  if (!filename) return call.reject(filename.error().message);
  auto total = call.arg_opt_u64("total");
  if (!total) return call.reject(total.error().message);
  auto path = begin_update(*slot, *filename, total->value_or(0), update_temp_root());
  if (!path) return call.reject(path.error());
  call.resolve(std::move(*path));
}

void velko_update_chunk(const fw::Invoke& call) {
  UpdateSlot* slot = trusted_slot(call);
  if (slot == nullptr) return;
  auto data = call.arg_string_view("data");
  if (!data) return call.reject(data.error().message);
  auto progress = append_update_chunk(*slot, *data);
  if (!progress) return call.reject(progress.error());
  (void)emit_update_progress(call.app(), *progress);
  call.resolve(progress->received);
}

void velko_update_install(const fw::Invoke& call) {
  UpdateSlot* slot = trusted_slot(call);
  if (slot == nullptr) return;
  auto installer = ready_installer(*slot, update_temp_root());
  if (!installer) return call.reject(installer.error());
  if (auto started = start_installer(*installer); !started) return call.reject(started.error());
  start_exit_after_installer(call.app());
  call.resolve(text::to_valid_utf8(installer->update.path));
}

}  // namespace velko
