#pragma once
// SHA-256 computed piece by piece while the archive streams in.
#include <cstddef>
#include <memory>
#include <span>
#include <string>

namespace corvelle::release {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  void update(std::span<const std::byte> data);
  // Lower-case hex digest; the object is spent afterwards.
  std::string finish_hex();

  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

 private:
  struct Context;
  std::unique_ptr<Context> m_context;
};

// Compares a published hex digest with ours, ignoring letter case and
// surrounding whitespace.
bool digest_matches(std::string published, const std::string& computed_hex);

}  // namespace corvelle::release
