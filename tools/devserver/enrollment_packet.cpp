/*
 * Lays out an enrollment as one fixed-size block and wraps such a block in an import link. Secret,
 * issuer and label stand back to back after a 16-byte header and three length bytes, so a reader
 * finds each by adding up the lengths before it.
 */
#include "enrollment_packet.h"

#include <stdexcept>

#include "base/base64.h"

namespace zelvio::devserver {
namespace {

// 16 header bytes + 3 lengths + 20 of secret + 38 of text = 77. The three constants have to change
// together, or the final resize cuts off the label.
constexpr std::size_t kPacketSize = 77;
constexpr std::size_t kSecretSize = 20;
constexpr std::size_t kTextCapacity = 38;

}  // namespace

Bytes enrollmentPacket(std::string_view issuer, std::string_view label, ByteView secret, std::uint32_t issuedAt,
                       std::uint32_t expiresAt) {
    if (secret.size() != kSecretSize) throw std::invalid_argument("an enrollment secret has 20 bytes");
    if (issuer.empty() || label.empty() || issuer.size() + label.size() > kTextCapacity) {
        throw std::invalid_argument("issuer and label must be 1 to 38 bytes together");
    }
    // Magic, version, algorithm (1 = SHA-1), digits, period.
    Bytes packet = {'Z', 'E', 'L', 'V', 1, 1, 6, 30, 0, 0, 0, 0, 0, 0, 0, 0};
    // The times overwrite the eight zeros that end the header, bytes 8 to 15.
    writeBigEndian32(packet, 8, issuedAt);
    writeBigEndian32(packet, 12, expiresAt);
    packet.push_back(static_cast<std::uint8_t>(secret.size()));
    packet.push_back(static_cast<std::uint8_t>(issuer.size()));
    packet.push_back(static_cast<std::uint8_t>(label.size()));
    packet.insert(packet.end(), secret.begin(), secret.end());
    packet.insert(packet.end(), issuer.begin(), issuer.end());
    packet.insert(packet.end(), label.begin(), label.end());
    // A 5-byte issuer and an 8-byte label end at byte 52, so 25 zeros follow.
    packet.resize(kPacketSize, 0);
    return packet;
}

std::string enrollmentLink(ByteView packet) {
    return "zelvio://totp/add?payload=" + toBase64Url(packet);
}

}  // namespace zelvio::devserver
