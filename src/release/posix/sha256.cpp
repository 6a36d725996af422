// OpenSSL picks the fastest SHA-256 the processor offers (SHA extensions,
// AVX2); the digest runs while the archive streams in.
#include "release/internal/sha256.h"

#include <openssl/evp.h>

#include "platform/hex_text.h"

namespace corvelle::release {

struct Sha256::Context {
  EVP_MD_CTX* digest = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(digest); }
};

Sha256::Sha256() : m_context(std::make_unique<Context>()) {
  EVP_DigestInit_ex(m_context->digest, EVP_sha256(), nullptr);
}

Sha256::~Sha256() = default;

void Sha256::update(std::span<const std::byte> data) {
  EVP_DigestUpdate(m_context->digest, data.data(), data.size());
}

std::string Sha256::finish_hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(m_context->digest, digest, &length);
  return platform::hex_text({digest, length});
}

}  // namespace corvelle::release
