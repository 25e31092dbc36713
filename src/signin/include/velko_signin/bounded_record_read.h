// A read of the shared record that the main thread may wait for without
// hanging: a locked keyring answers only once the user has answered its
// unlock prompt, and nothing else of the program may show until then.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include <shared_signin/shared_record.h>
#include <shared_signin/vault.h>

namespace velko {

// How long the main thread waits for the credential store's answer.
inline constexpr std::chrono::seconds kStoreAnswerLimit{8};

// read_record on a thread of its own, waited for up to `limit`; a store
// that has not answered by then is a store error (the read goes on
// unobserved, and its answer is dropped). While such a read of any caller
// has not ended, the answer is a store error at once: no wait and no new
// read. Once it has ended, the next call reads again.
[[nodiscard]] std::expected<std::optional<signin::SharedRecord>, std::string> read_record_within(
    const signin::VaultParams& params, std::chrono::milliseconds limit = kStoreAnswerLimit);

}  // namespace velko
