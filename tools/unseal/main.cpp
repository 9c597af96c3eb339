// unseal --keygen PUBLIC_FILE SECRET_FILE
//     writes a new recipient key pair (hexadecimal), the secret one owner-only.
// unseal SECRET_KEY_FILE [LOG_FILE]
//     prints the log (standard input without LOG_FILE) with every sealed
//     message opened; a sealed message the key cannot open is left as it is
//     and counted. Exit code 1 when any could not be opened.
// The secret key is read from a file, never from the command line, so that it
// does not show in the process list.
#include "common/src/utils/logging/SodiumSealer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <string>

namespace {

bool writeOwnerOnly(const std::string& file, const std::string& text) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    std::string line = text + "\n";
    bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    return ::close(fd) == 0 && ok;
}

int generate(const std::string& publicFile, const std::string& secretFile) {
    logging::SealingKeyPair keys = logging::generateSealingKeyPair();
    if (keys.secretKeyHex.empty() || !writeOwnerOnly(secretFile, keys.secretKeyHex) ||
        !writeOwnerOnly(publicFile, keys.publicKeyHex)) {
        std::cerr << "unseal: could not write new key files (they must not exist yet)\n";
        return 1;
    }
    std::cout << keys.publicKeyHex << '\n';
    return 0;
}

int unsealStream(const std::string& secretKey, std::istream& in) {
    int unreadable = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (auto opened = logging::unsealLogLine(secretKey, line)) {
            std::cout << *opened << '\n';
            continue;
        }
        if (line.find(std::string(logging::kSealedPrefix)) != std::string::npos) {
            ++unreadable;
        }
        std::cout << line << '\n';
    }
    if (unreadable > 0) {
        std::cerr << "unseal: " << unreadable << " sealed line(s) could not be opened\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--keygen") {
        return generate(argv[2], argv[3]);
    }
    if (argc != 2 && argc != 3) {
        std::cerr << "usage: unseal SECRET_KEY_FILE [LOG_FILE]\n"
                     "       unseal --keygen PUBLIC_KEY_FILE SECRET_KEY_FILE\n";
        return 2;
    }
    std::ifstream keyFile(argv[1]);
    std::string secretKey;
    if (!(keyFile >> secretKey)) {
        std::cerr << "unseal: cannot read the secret key from " << argv[1] << '\n';
        return 2;
    }
    if (argc == 2) {
        return unsealStream(secretKey, std::cin);
    }
    std::ifstream log(argv[2]);
    if (!log) {
        std::cerr << "unseal: cannot open " << argv[2] << '\n';
        return 2;
    }
    return unsealStream(secretKey, log);
}
