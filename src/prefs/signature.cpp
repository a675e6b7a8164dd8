/*
 * Wraps libsodium for updates. It verifies Ed25519 detached signatures against a base64 public key
 * and computes SHA-256 digests fed piece by piece. ReadFileFacts streams a file through
 * Sha256Stream in 64 KiB pieces to get its size and digest. HexText and ParseHex turn a digest
 * into text and back.
 */
#include "prefs/signature.h"

#include <sodium.h>

#include <fstream>
#include <vector>

namespace tessary {
namespace {

void InitSodium() {
    // Fails only without a source of randomness, which verifying and hashing
    // do not use; the functions below work all the same.
    static const bool ready = sodium_init() >= 0;
    (void)ready;
}

}  // namespace

std::optional<PublicKey> DecodePublicKey(std::string_view base64) {
    // Trailing spaces and line ends, and leading spaces, are dropped, so a key pasted with a
    // newline still decodes. Whitespace inside the text is not ignored and fails decoding.
    while (!base64.empty() && (base64.back() == ' ' || base64.back() == '\r' || base64.back() == '\n')) {
        base64.remove_suffix(1);
    }
    while (!base64.empty() && base64.front() == ' ') base64.remove_prefix(1);
    if (base64.empty()) return std::nullopt;
    InitSodium();
    PublicKey key{};
    std::size_t length = 0;
    const char* end = nullptr;
    // Decoding must give exactly 32 bytes and consume the whole text. A shorter key, or characters
    // where the decoder stops early, yields no key.
    if (sodium_base642bin(key.data(), key.size(), base64.data(), base64.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length != key.size() || end != base64.data() + base64.size()) {
        return std::nullopt;
    }
    return key;
}

bool VerifySignature(std::string_view content, std::string_view signature, std::string_view publicKeyBase64) {
    const std::optional<PublicKey> key = DecodePublicKey(publicKeyBase64);
    // The size check means crypto_sign_verify_detached always reads exactly 64 signature bytes.
    if (!key || signature.size() != kSignatureBytes) return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                       reinterpret_cast<const unsigned char*>(content.data()), content.size(),
                                       key->data()) == 0;
}

struct Sha256Stream::State {
    crypto_hash_sha256_state sha;
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {
    InitSodium();
    crypto_hash_sha256_init(&state_->sha);
}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::Add(const char* data, std::size_t size) {
    crypto_hash_sha256_update(&state_->sha, reinterpret_cast<const unsigned char*>(data), size);
}

Sha256 Sha256Stream::Finish() {
    Sha256 digest{};
    crypto_hash_sha256_final(&state_->sha, digest.data());
    return digest;
}

std::optional<FileFacts> ReadFileFacts(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    Sha256Stream sha;
    FileFacts facts;
    std::vector<char> piece(64 * 1024);
    // The loop ends at end of file, where read sets failbit after a partial last piece that gcount
    // still counts. Only badbit, a read error, makes the result empty.
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        const std::streamsize got = in.gcount();
        if (got <= 0) break;
        sha.Add(piece.data(), static_cast<std::size_t>(got));
        facts.size += static_cast<std::uint64_t>(got);
    }
    if (in.bad()) return std::nullopt;
    facts.sha256 = sha.Finish();
    return facts;
}

std::string HexText(const Sha256& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const unsigned char byte : digest) {
        // Byte 167 gives 'a' from 167 >> 4 = 10 and '7' from 167 & 15 = 7.
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

std::optional<Sha256> ParseHex(std::string_view text) {
    Sha256 digest{};
    if (text.size() != digest.size() * 2) return std::nullopt;
    const auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = value(text[2 * i]);
        const int low = value(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // "a7" gives 10 * 16 + 7 = 167; any character outside the three ranges rejects the whole
        // text.
        digest[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return digest;
}

}  // namespace tessary
