// SHA-256 from the system's CNG provider, which uses the processor's SHA
// extensions where present; the digest runs while the archive streams in.
#include "release/internal/sha256.h"

#include <windows.h>
// clang-format off
#include <bcrypt.h>
// clang-format on

#include <vector>

#include "platform/hex_text.h"

namespace corvelle::release {

namespace {
constexpr ULONG kDigestBytes = 32;
}  // namespace

struct Sha256::Context {
  BCRYPT_HASH_HANDLE hash = nullptr;
  std::vector<UCHAR> object;
  ~Context() {
    if (hash != nullptr) BCryptDestroyHash(hash);
  }
};

Sha256::Sha256() : m_context(std::make_unique<Context>()) {
  // The provider handle is shared by every hash of the process and lives as
  // long as it does.
  static const BCRYPT_ALG_HANDLE algorithm = [] {
    BCRYPT_ALG_HANDLE opened = nullptr;
    BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    return opened;
  }();
  if (algorithm == nullptr) return;
  DWORD object_size = 0;
  ULONG got = 0;
  if (BCryptGetProperty(algorithm, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&object_size),
                        sizeof object_size, &got, 0) != 0) {
    return;
  }
  m_context->object.resize(object_size);
  BCryptCreateHash(algorithm, &m_context->hash, m_context->object.data(), object_size, nullptr, 0, 0);
}

Sha256::~Sha256() = default;

void Sha256::update(std::span<const std::byte> data) {
  if (m_context->hash == nullptr) return;
  // BCryptHashData takes at most 4 GiB at once.
  while (!data.empty()) {
    const ULONG piece = data.size() > 0x40000000 ? 0x40000000 : static_cast<ULONG>(data.size());
    BCryptHashData(m_context->hash, reinterpret_cast<PUCHAR>(const_cast<std::byte*>(data.data())), piece, 0);
    data = data.subspan(piece);
  }
}

// A provider that could not be opened gives an empty digest, which matches
// no published one, so the install fails rather than skipping the check.
std::string Sha256::finish_hex() {
  if (m_context->hash == nullptr) return {};
  UCHAR digest[kDigestBytes];
  if (BCryptFinishHash(m_context->hash, digest, kDigestBytes, 0) != 0) return {};
  return platform::hex_text(digest);
}

}  // namespace corvelle::release
