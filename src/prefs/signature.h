#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessary {

// Detached Ed25519 signatures (libsodium) of downloaded update files. A
// signature file holds the 64 raw bytes of the signature of the whole file.
inline constexpr std::size_t kSignatureBytes = 64;

using PublicKey = std::array<unsigned char, 32>;
// The public key as the setting holds it: base64 of its 32 bytes.
std::optional<PublicKey> DecodePublicKey(std::string_view base64);

// True when signature is a valid signature of the file's contents under the
// key. False for an unreadable file, a signature of the wrong size or an
// unusable key.
bool VerifyFileSignature(const std::filesystem::path& file, std::string_view signature,
                         std::string_view publicKeyBase64);

}  // namespace tessary
