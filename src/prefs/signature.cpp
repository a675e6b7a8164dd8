#include "prefs/signature.h"

#include <sodium.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace tessary {

std::optional<PublicKey> DecodePublicKey(std::string_view base64) {
    while (!base64.empty() && (base64.back() == ' ' || base64.back() == '\r' || base64.back() == '\n')) {
        base64.remove_suffix(1);
    }
    while (!base64.empty() && base64.front() == ' ') base64.remove_prefix(1);
    if (base64.empty() || sodium_init() < 0) return std::nullopt;
    PublicKey key{};
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(key.data(), key.size(), base64.data(), base64.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length != key.size() || end != base64.data() + base64.size()) {
        return std::nullopt;
    }
    return key;
}

bool VerifyFileSignature(const std::filesystem::path& file, std::string_view signature,
                         std::string_view publicKeyBase64) {
    const std::optional<PublicKey> key = DecodePublicKey(publicKeyBase64);
    if (!key || signature.size() != kSignatureBytes) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    const std::vector<unsigned char> content((std::istreambuf_iterator<char>(in)), {});
    if (in.bad()) return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()), content.data(),
                                       content.size(), key->data()) == 0;
}

}  // namespace tessary
