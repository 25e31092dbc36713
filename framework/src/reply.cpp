#include <utility>

#include "reply_state.h"

namespace fw {

Reply::State::~State() {
  // The last owner is going: nothing can settle at the same time. Most
  // calls were answered, and need no text built for the case they were not.
  if (answered) return;
  try {
    settle(false, Json("Command " + command + " returned no answer").dump());
  } catch (...) {
  }
}

bool Reply::State::settle(bool ok, std::string json) {
  Sink taken;
  {
    std::lock_guard guard(lock);
    if (answered) return false;
    answered = true;
    taken = std::move(sink);
  }
  if (taken) taken(ok, std::move(json));
  return true;
}

void Reply::resolve(Json value) const {
  if (!state_) return;
  // A value the page cannot read (invalid UTF-8) rejects instead of throwing.
  std::string text;
  try {
    text = value.dump();
  } catch (const std::exception& e) {
    state_->settle(false, Json(std::string("the answer is not valid JSON text: ") + e.what())
                              .dump(-1, ' ', false, Json::error_handler_t::replace));
    return;
  }
  state_->settle(true, std::move(text));
}

void Reply::reject(std::string message) const {
  if (!state_) return;
  state_->settle(false, Json(std::move(message)).dump(-1, ' ', false, Json::error_handler_t::replace));
}

bool Reply::answered() const noexcept {
  if (!state_) return true;
  std::lock_guard guard(state_->lock);
  return state_->answered;
}

}  // namespace fw
