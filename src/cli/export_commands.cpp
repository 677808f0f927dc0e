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

std::filesystem::path onePath(const std::vector<std::string>& words, const char* what) {
    const Arguments args(words, {}, {});
    args.expectPositionals(1, what);
    return args.positionals().front();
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
    const Bytes sealed = readNamedFile(file, kExportMaxFileSize);
    const SecretString passphrase = readPassphrase();
    // Opened in full before the vault is touched, so a wrong passphrase or a damaged file changes nothing.
    const VaultContents contents = EncryptedExport::openContents(sealed, passphrase);
    context.vault().saveContents(contents);
    std::cout << importedSummary(contents) << '\n';
}

}  // namespace zelvio::cli
