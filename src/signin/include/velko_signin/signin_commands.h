// The five sign-in page commands. The dispatcher hands each call here with
// the shell's own-page check; the four task commands answer from a task on
// the worker pool, which hands its blocking work to the blocking pool.
#pragma once

#include <framework/framework.h>

namespace velko {

// The shell's own-page check of a page call (the calling window is "main"
// and shows the panel host).
using OwnPageCheck = bool (*)(const fw::Invoke&);

// Inline on the main thread: {"signed_in": bool}, or "no".
void velko_signin_state(const fw::Invoke& call, OwnPageCheck own_page);
// Task starters: each moves the call into a new task and returns at once.
void velko_signin_mint(const fw::Invoke& call, OwnPageCheck own_page);
void spawn_signin_share(const fw::Invoke& call, OwnPageCheck own_page);
void spawn_signin_forget(const fw::Invoke& call);
void spawn_signin_forget_here(const fw::Invoke& call, OwnPageCheck own_page);

}  // namespace velko
