// zelvio-devserver: the maker's services and the demo websites on 127.0.0.1 over TLS with the build
// tree's dev certificates, so the app runs end to end on one machine.
//   zelvio-devserver [--port N] [--data-dir DIR]   N = 0 picks a free port; the default is the build's dev port.
//   DIR keeps what the services store (the cloud backup copies, the parked device links); the default is the
//   build tree's.
//   [--package FILE] [--package-size BYTES] [--update-case CASE]   the release it publishes: FILE, by default the
//   build tree's own Debian package (cpack) when there is one, otherwise BYTES of generated noise (default 1 MiB);
//   CASE makes the manifest or the package misbehave for a test (see release_downloads.h).

#include <sys/socket.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <httplib.h>

#include "auth_host.h"
#include "backup_api.h"
#include "backup_store.h"
#include "build_config.h"
#include "certificate_pin.h"
#include "demo_sites.h"
#include "device_link_relay.h"
#include "device_link_store.h"
#include "directory.h"
#include "http_answers.h"
#include "probe_host.h"
#include "release_downloads.h"
#include "virtual_hosts.h"

namespace {

using namespace zelvio::devserver;

constexpr const char* kAddress = "127.0.0.1";

constexpr std::uint64_t kDefaultPackageSize = std::uint64_t{1} << 20;

int usage() {
    std::cerr << "usage: zelvio-devserver [--port N] [--data-dir DIR] [--package FILE] [--package-size BYTES]"
                 " [--update-case CASE]   (N = 0 picks a free port; default "
              << ZELVIO_DEVSERVER_PORT << "; DIR default " << ZELVIO_DEVSERVER_DATA_DIR << ")\n";
    return 2;
}

// At most 16 GiB, digits only.
bool parseSize(std::string_view text, std::uint64_t& size) {
    if (text.empty() || text.size() > 11) return false;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > (std::uint64_t{16} << 30)) return false;
    size = value;
    return true;
}

// What cpack made in the build tree for this version, if it did.
std::optional<std::filesystem::path> builtDebianPackage() {
    const std::string prefix = std::string("zelvio_") + zelvio::build::kVersion + "_";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(ZELVIO_DEVSERVER_PACKAGE_DIR, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && entry.path().extension() == ".deb" && entry.is_regular_file()) {
            return entry.path();
        }
    }
    return std::nullopt;
}

// A port 0 to 65535, digits only.
bool parsePort(std::string_view text, int& port) {
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value > 65535) return false;
    port = value;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int port = ZELVIO_DEVSERVER_PORT;
    std::filesystem::path dataDirectory = ZELVIO_DEVSERVER_DATA_DIR;
    std::optional<std::filesystem::path> package;
    std::uint64_t packageSize = kDefaultPackageSize;
    std::optional<ReleaseCase> releaseCase = ReleaseCase::normal;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--port" && i + 1 < argc) {
            if (!parsePort(argv[++i], port)) return usage();
        } else if (argument == "--data-dir" && i + 1 < argc) {
            dataDirectory = argv[++i];
        } else if (argument == "--package" && i + 1 < argc) {
            package = argv[++i];
        } else if (argument == "--package-size" && i + 1 < argc) {
            if (!parseSize(argv[++i], packageSize)) return usage();
        } else if (argument == "--update-case" && i + 1 < argc) {
            releaseCase = parseReleaseCase(argv[++i]);
            if (!releaseCase) return usage();
        } else {
            return usage();
        }
    }
    // A client that hangs up mid-answer must not end the server.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        VirtualHosts hosts;
        addAuthHost(hosts, std::make_shared<const DirectorySigner>(ZELVIO_DEVSERVER_DIRECTORY_KEY));
        std::filesystem::create_directories(dataDirectory);
        std::filesystem::permissions(dataDirectory, std::filesystem::perms::owner_all);
        addBackupApi(hosts, std::make_shared<BackupStore>(dataDirectory));
        addDeviceLinkRelay(hosts, std::make_shared<DeviceLinkStore>(dataDirectory));
        const auto sites = addDemoSites(hosts, demoParties());
        addProbeHost(hosts);
        if (!package) package = builtDebianPackage();
        const auto releaseDirectory = dataDirectory / "release";
        std::filesystem::create_directories(releaseDirectory);
        const PublishedPackage published = publishPackage(package, packageSize, releaseDirectory);
        addReleaseDownloads(hosts, published, *releaseCase);

        httplib::SSLServer server(ZELVIO_DEVSERVER_CERT, ZELVIO_DEVSERVER_KEY);
        if (!server.is_valid()) {
            std::cerr << "zelvio-devserver: cannot load " << ZELVIO_DEVSERVER_CERT << " and its key\n";
            return 1;
        }
        server.Get("/healthz", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("ok", "text/plain");
        });
        hosts.install(server);
        // The largest body any route takes is a backup upload; httplib reads past it without keeping it.
        server.set_payload_max_length(kMaxBackupRequestBody);
        // httplib's own refusals (a body too large or unreadable) come without one; every refusal says why.
        server.set_error_handler(
            httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
                if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
                answerError(response, response.status,
                            response.status == 413 ? "The request body is too large" : "The request is malformed");
                return httplib::Server::HandlerResponse::Handled;
            }));
        // One line per request: never a header, a query or a body, where tokens and sealed copies travel.
        server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
            std::cerr << request.method << " " << requestHost(request) << request.path << " " << response.status
                      << "\n";
        });
        // SO_REUSEADDR alone, not httplib's SO_REUSEPORT: a second server on this port must fail, not
        // quietly take half of the connections, whose sign-in channels live in the first one.
        server.set_socket_options([](socket_t sock) {
            const int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });

        const int wanted = port;
        errno = 0;
        if (port == 0) {
            port = server.bind_to_any_port(kAddress);
            if (port < 0) port = 0;
        } else if (!server.bind_to_port(kAddress, port)) {
            port = 0;
        }
        if (port == 0) {
            const int error = errno;
            std::cerr << "zelvio-devserver: cannot listen on " << kAddress << ":" << wanted << ": "
                      << (error != 0 ? std::strerror(error) : "unknown error") << "\n";
            return 1;
        }

        const std::string connectTo = "::" + std::string(kAddress) + ":" + std::to_string(port);
        std::cout << "zelvio-devserver listening on https://" << kAddress << ":" << port << "\n"
                  << "  https://" << zelvio::build::kAuthHost
                  << "/api/zelvio/relying-parties  (?case=stale|badSignature|badOrigin|nonObjectRows)\n"
                  << "  https://" << zelvio::build::kAuthHost
                  << "/api/zelvio/backups  (GET, PUT, DELETE; POST .../rotate-token) kept in "
                  << (dataDirectory / "backups.sqlite3").string() << "\n"
                  << "  https://" << zelvio::build::kAuthHost << "/downloads/version.json  (" << published.file << ", "
                  << published.sizeBytes << " bytes, from " << published.path.string() << ")\n"
                  << "  https://" << zelvio::build::kAuthHost << "/api/zelvio/device-links  (PUT, GET, DELETE) kept in "
                  << (dataDirectory / "device_links.sqlite3").string() << "\n"
                  << "  try: curl --cacert " << ZELVIO_DEVSERVER_CA_CERT << " --connect-to " << connectTo << " https://"
                  << zelvio::build::kAuthHost << "/api/zelvio/relying-parties\n"
                  << "  demo websites (sign in at /, make a demo account at /enroll):\n";
        for (const auto& site : sites) {
            std::cout << "    " << site->party.origin << "/  " << site->party.name << " (relying party "
                      << int{site->party.id} << ")\n";
        }
        const std::string target = std::string(kAddress) + ":" + std::to_string(port);
        std::cout << "  in a browser: chromium --user-data-dir=$(mktemp -d) --host-resolver-rules=\"MAP *."
                  << zelvio::build::kServiceDomain << ":443 " << target << ", MAP " << zelvio::build::kServiceDomain
                  << ":443 " << target << "\" --ignore-certificate-errors-spki-list=" << spkiPin(ZELVIO_DEVSERVER_CERT)
                  << " " << sites.front()->party.origin << "/" << std::endl;
        return server.listen_after_bind() ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << "zelvio-devserver: " << error.what() << "\n";
        return 1;
    }
}
