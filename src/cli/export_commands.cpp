#include "cli/export_commands.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "base/errors.h"
#include "cli/arguments.h"
#include "cli/secret_input.h"
#include "platform/files.h"
#include "security/encrypted_export.h"

namespace zelvio::cli {
namespace {

[[noreturn]] void throwFileError(const char* what, const std::filesystem::path& path, int error) {
    throw FileSystemError(std::string(what) + ", path = '" + path.string() + "' (OS Error: " + std::strerror(error) +
                          ", errno = " + std::to_string(error) + ")");
}

SecretString readPassphrase() {
    std::string line = readSecretLine("Recovery passphrase: ");
    SecretString passphrase(line.begin(), line.end());
    wipeString(line);
    return passphrase;
}

std::filesystem::path onePath(const std::vector<std::string>& words, const char* what) {
    const Arguments args(words, {}, {});
    args.expectPositionals(1, what);
    return args.positionals().front();
}

// Creates `path` (never over an existing file or through a link) and flushes `bytes` to storage; a file
// that could not be written whole is removed again.
void writeNewFile(const std::filesystem::path& path, ByteView bytes) {
    FileOperations& operations = systemFileOperations();
    const int fd = operations.createExclusive(path, 0600);
    if (fd < 0) throwFileError("Cannot create file", path, errno);
    int error = 0;
    for (std::size_t written = 0; written < bytes.size() && error == 0;) {
        const ssize_t n = operations.write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno != EINTR) error = errno;
        if (n > 0) written += static_cast<std::size_t>(n);
    }
    if (error == 0 && operations.fsync(fd) != 0) error = errno;
    if (operations.close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        operations.unlink(path);
        throwFileError("Cannot write file", path, error);
    }
}

}  // namespace

void runExport(const Context& context, const std::vector<std::string>& words) {
    const std::filesystem::path file = onePath(words, "one export file");
    // Checked again when the file is created; this only spares the user the passphrase and the derivation.
    if (std::filesystem::exists(std::filesystem::symlink_status(file)))
        throwFileError("Cannot create file", file, EEXIST);
    const SecretString passphrase = readPassphrase();
    EncryptedExport::validatePassphrase(passphrase);
    const VaultContents contents = context.vault().loadContents();
    writeNewFile(file, EncryptedExport::sealContents(contents, passphrase));
}

void runImport(const Context& context, const std::vector<std::string>& words) {
    const std::filesystem::path file = onePath(words, "one export file");
    const Bytes sealed = readWholeFile(file);
    const SecretString passphrase = readPassphrase();
    // Opened in full before the vault is touched, so a wrong passphrase or a damaged file changes nothing.
    const VaultContents contents = EncryptedExport::openContents(sealed, passphrase);
    context.vault().saveContents(contents);
    std::cout << "Imported " << contents.accounts.size() << " accounts";
    if (!contents.logins.empty()) std::cout << ", " << contents.logins.size() << " passwords";
    std::cout << '\n';
}

}  // namespace zelvio::cli
