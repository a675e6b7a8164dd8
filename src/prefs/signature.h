#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tessary {

// Ed25519 signatures and SHA-256 digests (libsodium) of the update. The
// vendor signs the update description; the description holds the size and
// SHA-256 of every file it lists, so each file is bound to the description
// that names it.
inline constexpr std::size_t kSignatureBytes = 64;

using PublicKey = std::array<unsigned char, 32>;
// The public key as the setting holds it: base64 of its 32 bytes.
std::optional<PublicKey> DecodePublicKey(std::string_view base64);

// True when signature (64 raw bytes) is the key's detached signature of
// content. False for a signature of the wrong size or an unusable key.
bool VerifySignature(std::string_view content, std::string_view signature, std::string_view publicKeyBase64);

using Sha256 = std::array<unsigned char, 32>;

// A SHA-256 digest fed piece by piece.
class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;
    void Add(const char* data, std::size_t size);
    Sha256 Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// What the description says of one file.
struct FileFacts {
    std::uint64_t size = 0;
    Sha256 sha256{};
    bool operator==(const FileFacts&) const = default;
};
// A file's size and digest, read in pieces; nothing when it cannot be read.
std::optional<FileFacts> ReadFileFacts(const std::filesystem::path& file);

// Lower-case hexadecimal, and back (64 hex digits, either case).
std::string HexText(const Sha256& digest);
std::optional<Sha256> ParseHex(std::string_view text);

}  // namespace tessary
