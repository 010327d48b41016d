#include "package_signature.h"

#include <algorithm>

#include "byte_order.h"
#include "file_facts.h"

namespace zx {

std::vector<std::uint8_t> SignedMessage(std::uint32_t version, std::span<const std::uint8_t> manifestFile) {
  std::vector<std::uint8_t> message(kSignedPrefixBytes + manifestFile.size());
  const auto* context = reinterpret_cast<const std::uint8_t*>(kSignatureContext);
  std::copy(context, context + kSignatureContextBytes, message.begin());
  store32_le(message.data() + kSignatureContextBytes, version);
  std::copy(manifestFile.begin(), manifestFile.end(), message.begin() + kSignedPrefixBytes);
  return message;
}

SignatureState ReadSignatureFile(const std::string& path, PackageSignature& signature) {
  // One open and one read: this runs in every signed binding.
  const OpenedFile file = OpenForFacts(path);
  if (!file) return LastOpenFailure() == OpenFailure::Missing ? SignatureState::Missing : SignatureState::Invalid;
  // One byte more than a signature, so that a longer file is told apart from an exact one.
  std::uint8_t bytes[kSignatureBytes + 1];
  const std::size_t got = ReadFileAt(file.get(), 0, bytes, sizeof bytes);
  if (got != kSignatureBytes) return SignatureState::Invalid;
  std::copy(bytes, bytes + kSignatureBytes, signature.begin());
  return SignatureState::Valid;
}

SignatureState CheckPackageSignature(const PackageSigning& signing, const std::string& folder, std::uint32_t version,
                                     std::span<const std::uint8_t> manifestFile) {
  PackageSignature signature{};
  const SignatureState read = ReadSignatureFile(folder + kSignatureFileName, signature);
  if (read != SignatureState::Valid) return read;
  const std::vector<std::uint8_t> message = SignedMessage(version, manifestFile);
  return signing.verify(signing.key, message, signature) ? SignatureState::Valid : SignatureState::Invalid;
}

}  // namespace zx
