// libFuzzer target: a minisign public key file, a signature file and the
// signed bytes, as the input
//   KEY_TEXT "\0" SIGNATURE_TEXT "\0" DATA
// checked the way the self-updater checks a release: each text as base64 of
// the file, as the build and the update document carry them, and once more
// as given, so that the base64 reader itself sees any bytes. Every failure is
// one of the signature check's texts; the files only pass when they are a
// real key and signature of the data.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "cpu_budget.h"
#include "updater/minisign.h"

namespace {

std::string base64_of(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::string_view next_part(std::string_view& rest) {
  const auto nul = rest.find('\0');
  const std::string_view part = rest.substr(0, nul);
  rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const corvelle::fuzz::CpuBudget budget;
  using namespace corvelle::updater;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view key = next_part(rest);
  const std::string_view signature = next_part(rest);
  const auto signed_bytes = std::as_bytes(std::span(rest));

  (void)parse_signature(signature);
  for (const bool encode : {true, false}) {
    const std::string signature_text = encode ? base64_of(signature) : std::string(signature);
    const std::string key_text = encode ? base64_of(key) : std::string(key);
    auto verified = verify_release(signed_bytes, signature_text, key_text);
    if (!verified && verified.error().empty()) __builtin_trap();
  }
  return 0;
}
