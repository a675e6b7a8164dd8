#pragma once

#include <sodium.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "prefs/signature.h"
#include "prefs/update_logic.h"

// A fixed Ed25519 key pair for signing test files; never a key of a release.
class TestKey {
public:
    TestKey() {
        if (sodium_init() < 0) std::abort();
        std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
        for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<unsigned char>(i * 7 + 3);
        crypto_sign_seed_keypair(public_.data(), secret_.data(), seed.data());
    }

    // The public key as the [Vendor] UpdateKey setting holds it.
    std::string PublicBase64() const {
        char text[sodium_base64_ENCODED_LEN(crypto_sign_PUBLICKEYBYTES, sodium_base64_VARIANT_ORIGINAL)];
        sodium_bin2base64(text, sizeof text, public_.data(), public_.size(), sodium_base64_VARIANT_ORIGINAL);
        return text;
    }

    // The 64 raw bytes of the detached signature of content.
    std::string Sign(const std::string& content) const {
        std::string signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(content.data()), content.size(), secret_.data());
        return signature;
    }

    // A description with the facts of the given file contents after its
    // list, as the signing tool writes it.
    static std::string WithFacts(const std::string& description, const std::vector<std::string>& contents) {
        std::vector<tessary::FileFacts> facts;
        for (const std::string& content : contents) facts.push_back(FactsOf(content));
        return tessary::WithFileFacts(description, facts);
    }
    static tessary::FileFacts FactsOf(const std::string& content) {
        tessary::Sha256Stream sha;
        sha.Add(content.data(), content.size());
        return {content.size(), sha.Finish()};
    }

private:
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_{};
};
