// tessary-sign-update: makes the vendor's signing key, and signs an update
// before it is uploaded.
//
//   tessary-sign-update keygen SECRET
//       writes a new secret key to the file SECRET (mode 0600; an existing
//       file is never overwritten) and prints the public key, the text for
//       [Vendor] UpdateKey in Setup.ini.
//   tessary-sign-update sign SECRET ROOT [PREFIX]
//       ROOT is the folder the web server serves at the Host address. Reads
//       ROOT/update/tessary/up.txt, finds every file it lists (an address's
//       path is the file's path under ROOT), writes each file's size and
//       SHA-256 into the description after its "<end>" line and the
//       signature of the whole description beside it, as up.txt.sig.
//       PREFIX is the target lines' prefix ([Vendor] UpdatePrefix,
//       "{AppDir}" unless given).
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_replace.h"
#include "prefs/signature.h"
#include "prefs/update_logic.h"

namespace {

namespace fs = std::filesystem;
using tessary::FileFacts;

constexpr const char* kDescriptionPath = "update/tessary/up.txt";

int Fail(const std::string& message) {
    std::cerr << "tessary-sign-update: " << message << "\n";
    return 1;
}

int Usage() {
    std::cerr << "usage: tessary-sign-update keygen SECRET\n"
                 "       tessary-sign-update sign SECRET ROOT [PREFIX]\n";
    return 2;
}

std::string Base64(const unsigned char* data, std::size_t size) {
    std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating zero
    return text;
}

std::optional<std::string> ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), {});
    if (in.bad()) return std::nullopt;
    return text;
}

int Keygen(const fs::path& secretFile) {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey, secretKey);
    const std::string secretText = Base64(secretKey, sizeof secretKey) + "\n";
    sodium_memzero(secretKey, sizeof secretKey);
    // Made for its owner alone, and never over another key.
    const int fd = open(secretFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return Fail("cannot make " + secretFile.string() + ": " + std::strerror(errno) +
                    (errno == EEXIST ? " (an existing key is never overwritten)" : ""));
    }
    const bool written = write(fd, secretText.data(), secretText.size()) == static_cast<ssize_t>(secretText.size());
    const bool synced = fsync(fd) == 0;
    close(fd);
    if (!written || !synced) {
        fs::remove(secretFile);
        return Fail("cannot write " + secretFile.string());
    }
    std::cout << Base64(publicKey, sizeof publicKey) << "\n";
    return 0;
}

std::optional<std::array<unsigned char, crypto_sign_SECRETKEYBYTES>> ReadSecret(const fs::path& file) {
    std::optional<std::string> text = ReadText(file);
    if (!text) return std::nullopt;
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r' || text->back() == ' ')) text->pop_back();
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> key{};
    std::size_t length = 0;
    if (sodium_base642bin(key.data(), key.size(), text->data(), text->size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length != key.size()) {
        return std::nullopt;
    }
    return key;
}

// The path of an address on its server, without query or fragment; empty
// when the address has none or it climbs out with "..".
std::string AddressPath(const std::string& address) {
    const std::size_t scheme = address.find("://");
    if (scheme == std::string::npos) return {};
    const std::size_t slash = address.find('/', scheme + 3);
    if (slash == std::string::npos) return {};
    std::string path = address.substr(slash + 1);
    path = path.substr(0, path.find_first_of("?#"));
    for (const auto& part : fs::path(path)) {
        if (part == "..") return {};
    }
    return path;
}

int Sign(const fs::path& secretFile, const fs::path& root, const std::string& prefix) {
    const auto secret = ReadSecret(secretFile);
    if (!secret) return Fail(secretFile.string() + " is no secret key of keygen");
    const fs::path descriptionFile = root / kDescriptionPath;
    const std::optional<std::string> text = ReadText(descriptionFile);
    if (!text) return Fail("cannot read " + descriptionFile.string());
    const tessary::UpdateDescription description = tessary::ParseUpdateDescription(*text);
    if (description.version <= 0) return Fail(descriptionFile.string() + ": the first line is no version number");

    std::string signedText = *text;
    if (description.hasDownload && !description.link) {
        if (description.addresses.empty()) return Fail(descriptionFile.string() + " lists no files");
        // The same rules as the program's: distinct places inside the
        // program folder, none inside another.
        const tessary::TargetList targets =
            tessary::ListTargets("/opt/tessary/", description, prefix, false);
        if (!targets.problem.empty()) return Fail(descriptionFile.string() + ": " + targets.problem);
        std::vector<FileFacts> files;
        for (const std::string& address : description.addresses) {
            const std::string path = AddressPath(address);
            const fs::path file = root / path;
            if (path.empty() || !fs::is_regular_file(file)) {
                return Fail(descriptionFile.string() + " lists " + address + ", but " + file.string() +
                            " is no file");
            }
            const std::optional<FileFacts> facts = tessary::ReadFileFacts(file);
            if (!facts) return Fail("cannot read " + file.string());
            files.push_back(*facts);
            std::cout << facts->size << " " << tessary::HexText(facts->sha256) << " " << path << "\n";
        }
        signedText = tessary::WithFileFacts(*text, files);
    }

    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(signedText.data()),
                         signedText.size(), secret->data());
    fs::path signatureFile = descriptionFile;
    signatureFile += ".sig";
    std::string error;
    if (!tessary::ReplaceFileContent(descriptionFile, signedText, &error) ||
        !tessary::ReplaceFileContent(signatureFile,
                                     std::string_view(reinterpret_cast<const char*>(signature), sizeof signature),
                                     &error)) {
        return Fail("cannot write the signed description: " + error);
    }
    std::cout << "signed " << descriptionFile.string() << " (" << signatureFile.filename().string() << ")\n";
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (sodium_init() < 0) return Fail("libsodium cannot start");
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "keygen") return Keygen(args[1]);
    if ((args.size() == 3 || args.size() == 4) && args[0] == "sign") {
        return Sign(args[1], args[2], args.size() == 4 ? args[3] : std::string("{AppDir}"));
    }
    return Usage();
}
