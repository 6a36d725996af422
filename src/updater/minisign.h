#pragma once
// Minisign signatures checked with libsodium. The update document carries the
// signature file and the build carries the public key file, each as base64
// of the file's text.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace corvelle::updater {

inline constexpr const char* kSignatureNotText =
    "The signature or public key could not be decoded as text: it must be valid base64 of the contents of "
    "the "
    "signature file, given as a string";
inline constexpr const char* kInvalidMinisignEncoding = "Invalid encoding in minisign data";
inline constexpr const char* kUnsupportedAlgorithm =
    "This signature algorithm is not supported by this implementation";
inline constexpr const char* kKeyIdMismatch =
    "The signature was created with a different key than the one provided";
inline constexpr const char* kVerificationFailed = "The signature verification failed";

using KeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

enum class SignatureAlgorithm { Plain, Prehashed };  // "Ed": the file itself, "ED": its BLAKE2b-512

struct MinisignSignature {
  SignatureAlgorithm algorithm = SignatureAlgorithm::Prehashed;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // without the "trusted comment: " prefix
  std::array<std::uint8_t, 64> global_signature{};
};

// From the text of a minisign signature file.
Result<MinisignSignature> parse_signature(std::string_view text);

// The whole check as the updater and `corvelle-cli verify` run it: both
// arguments are base64 of the files' texts.
Status verify_release(std::span<const std::byte> data, std::string_view signature_base64,
                      std::string_view pubkey_base64);

// The same check; on success, the trusted comment, which the global
// signature has then bound to this signature.
Result<std::string> verify_release_comment(std::span<const std::byte> data, std::string_view signature_base64,
                                           std::string_view pubkey_base64);

}  // namespace corvelle::updater
