/*
 * Checks a release against a minisign signature and public key, both given as base64 of a text
 * file. Each text is decoded, checked to be UTF-8, split into lines and parsed into fixed-size
 * fields; then the release and the trusted comment are verified with the same key. The comment is
 * handed out only after both checks have passed. parse_signature by itself verifies nothing, so
 * its fields are mere claims until then.
 */
#include "updater/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "updater/internal/base64.h"

namespace corvelle::updater {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// Decodes each sequence to its code point, because bytes of the right shape can still spell a
// forbidden value.
bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else
      return false;
    // The last continuation byte sits at i + extra, so a sequence cut off by the end of the text
    // is refused before the loop reads past it.
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Each length has a smallest value it may carry: C0 80 decodes to 0, below 0x80, and is
    // refused as overlong. Surrogates and values above 0x10FFFF are refused as well.
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// Lines of a minisign file; a final line break is optional and "\r\n" counts
// as one break, as files edited on Windows have them.
std::vector<std::string_view> split_lines(std::string_view text) {
  // The views point into the caller's text, which must outlive them.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

Result<std::string> decode_line(std::string_view line, std::size_t expected_size) {
  auto bytes = decode_base64(line);
  // A wrong size and bad base64 give the same error. The exact size is what lets callers cut
  // fields at fixed offsets.
  if (!bytes || bytes->size() != expected_size) return fail(kInvalidMinisignEncoding);
  return bytes;
}

template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& to, std::string_view from) {
  // Reads N bytes without a check, so `from` must hold at least that many; callers pass slices of
  // lines whose size decode_line has checked.
  std::memcpy(to.data(), from.data(), N);
}

Result<std::string> decode_file_text(std::string_view base64_text) {
  auto text = TRY(decode_base64(base64_text));
  if (!is_valid_utf8(text)) return fail(kSignatureNotText);
  return text;
}

void ensure_sodium() {
  // sodium_init is idempotent and thread-safe; it only fails without a
  // usable random source, which verification does not need.
  static const int initialised = sodium_init();
  (void)initialised;
}

// From the text of a minisign public key file.
Result<MinisignPublicKey> parse_public_key(std::string_view text) {
  auto lines = split_lines(text);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrustedPrefix)) return fail(kInvalidMinisignEncoding);
  // Two bytes of algorithm tag, eight of key id and 32 of key: 42 in all.
  auto bytes = TRY(decode_line(lines[1], 2 + 8 + 32));
  if (bytes.substr(0, 2) != "Ed") return fail(kUnsupportedAlgorithm);
  MinisignPublicKey key;
  copy_bytes(key.key_id, std::string_view(bytes).substr(2, 8));
  copy_bytes(key.key, std::string_view(bytes).substr(10, 32));
  return key;
}
}  // namespace

Result<MinisignSignature> parse_signature(std::string_view text) {
  auto lines = split_lines(text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix))
    return fail(kInvalidMinisignEncoding);
  auto bytes = TRY(decode_line(lines[1], 2 + 8 + 64));
  auto global = TRY(decode_line(lines[3], 64));

  MinisignSignature signature;
  std::string_view tag = std::string_view(bytes).substr(0, 2);
  if (tag == "Ed")
    signature.algorithm = SignatureAlgorithm::Plain;
  else if (tag == "ED")
    signature.algorithm = SignatureAlgorithm::Prehashed;
  else
    return fail(kUnsupportedAlgorithm);
  copy_bytes(signature.key_id, std::string_view(bytes).substr(2, 8));
  copy_bytes(signature.signature, std::string_view(bytes).substr(10, 64));
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  copy_bytes(signature.global_signature, global);
  return signature;
}

namespace {
Status verify_signature(const MinisignPublicKey& key, const MinisignSignature& signature,
                        std::span<const std::byte> data) {
  ensure_sodium();
  // Compared first so that a wrong key gets its own message; equal ids prove nothing until the
  // signature checks.
  if (key.key_id != signature.key_id) return fail(kKeyIdMismatch);

  const auto* message = reinterpret_cast<const unsigned char*>(data.data());
  std::size_t message_size = data.size();
  // Declared outside the branch because `message` may point into it until the check below.
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  if (signature.algorithm == SignatureAlgorithm::Prehashed) {
    crypto_generichash(digest.data(), digest.size(), message, message_size, nullptr, 0);
    message = digest.data();
    message_size = digest.size();
  }
  if (crypto_sign_verify_detached(signature.signature.data(), message, message_size, key.key.data()) != 0)
    return fail(kVerificationFailed);

  // The trusted comment is only trustworthy once the global signature binds
  // it to this file's signature.
  std::string global_message(reinterpret_cast<const char*>(signature.signature.data()),
                             signature.signature.size());
  // The signed bytes are the 64 of the signature followed by the comment without its prefix or
  // line break, so a 20-byte comment makes 84.
  global_message += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(global_message.data()),
                                  global_message.size(), key.key.data()) != 0)
    return fail(kVerificationFailed);
  return {};
}
}  // namespace

Result<std::string> verify_release_comment(std::span<const std::byte> data, std::string_view signature_base64,
                                           std::string_view pubkey_base64) {
  auto key_text = TRY(decode_file_text(pubkey_base64));
  auto key = TRY(parse_public_key(key_text));
  auto signature_text = TRY(decode_file_text(signature_base64));
  auto signature = TRY(parse_signature(signature_text));
  TRY(verify_signature(key, signature, data));
  return std::move(signature.trusted_comment);
}

Status verify_release(std::span<const std::byte> data, std::string_view signature_base64,
                      std::string_view pubkey_base64) {
  // Drops the comment, so both entry points accept and refuse the same releases.
  TRY(verify_release_comment(data, signature_base64, pubkey_base64));
  return {};
}

}  // namespace corvelle::updater
