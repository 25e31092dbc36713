// Domain to ASCII through ICU's UTS #46 implementation, with the flags the URL
// Standard sets: CheckBidi, CheckJoiners, nontransitional processing, and no
// STD3 rules, hyphen checks or DNS length checks.
#include <unicode/uidna.h>

#include <memory>
#include <string>

#include "host.h"
#include "idna_table_update.h"
#include "utf8.h"
#include "weburl/url.h"

namespace weburl {

namespace {

struct uidna_closer {
  void operator()(UIDNA* idna) const noexcept { uidna_close(idna); }
};

// ICU's UTS #46 object is immutable and may be shared by every thread.
const UIDNA* uts46() noexcept {
  static const std::unique_ptr<UIDNA, uidna_closer> idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* raw = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                     UIDNA_NONTRANSITIONAL_TO_ASCII |
                                     UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                 &status);
    if (U_FAILURE(status)) raw = nullptr;
    return std::unique_ptr<UIDNA, uidna_closer>(raw);
  }();
  return idna.get();
}

// Errors ICU reports for checks the URL Standard turns off (CheckHyphens and
// VerifyDnsLength are false).
constexpr std::uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
                                         UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// ICU's normalization and label handling take time quadratic in the domain's
// length for some inputs (a long run of combining marks, many labels: about
// 100 s for 1 MB). A non-ASCII domain longer than this, 64 times the longest
// DNS name, is refused rather than risk a hang.
constexpr std::size_t kMaxUnicodeDomainBytes = 16 * 1024;

std::optional<std::string> unicode_to_ascii(std::string_view original) {
  const UIDNA* idna = uts46();
  if (idna == nullptr || original.size() > kMaxUnicodeDomainBytes) return std::nullopt;
  const std::string domain = detail::apply_idna_table_update(original);
  std::string out(domain.size() * 2 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                               out.data(), static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    if (U_FAILURE(status)) return std::nullopt;
    if ((info.errors & ~kIgnoredErrors) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  std::string result;
  if (detail::is_ascii(domain)) {
    // An ASCII domain only needs lower-casing; its "xn--" labels are taken as
    // they are, as browsers do.
    result.assign(domain);
    for (char& c : result) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  } else {
    auto ascii = unicode_to_ascii(detail::utf8_with_replacement(domain));
    if (!ascii) return std::nullopt;
    result = std::move(*ascii);
  }
  // The result must be a usable host: not empty, no forbidden domain code point.
  if (result.empty()) return std::nullopt;
  for (const char c : result) {
    if (detail::is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return result;
}

}  // namespace weburl
