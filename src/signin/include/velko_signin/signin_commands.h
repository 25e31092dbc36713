// The five sign-in page commands. The dispatcher hands each call here with
// the shell's own-page check. The four task commands start as tasks on the
// worker pool; each task hands its one blocking job to the blocking pool and
// returns its worker at once, and a task started when the job has ended
// answers the page.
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
