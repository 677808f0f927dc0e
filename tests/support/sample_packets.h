#pragma once
// Real packets of the three kinds, and circles carrying them, for tests that read circles from pictures.

#include <chrono>
#include <cstdint>
#include <string>

#include "base/bytes.h"
#include "core/auth_account.h"
#include "device_link/device_link_payload.h"
#include "visual_code/encoder.h"
#include "visual_code/raster.h"

namespace zelvio::testing {

// When the sample packets were issued; kSampleNow is five seconds later.
constexpr std::uint32_t kSampleIssued = 1'765'000'000;
inline const std::chrono::system_clock::time_point kSampleNow{std::chrono::seconds(kSampleIssued + 5)};

// The sample enrollment's 20-byte key; its Base32 form is kSampleSecretBase32.
inline const Bytes kSampleSecret = {0x48, 0x65, 0x6c, 0x6c, 0x6f, 0x21, 0xde, 0xad, 0xbe, 0xef,
                                    0x48, 0x65, 0x6c, 0x6c, 0x6f, 0x21, 0xde, 0xad, 0xbe, 0xef};
inline constexpr const char* kSampleSecretBase32 = "JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP";

// One ordinary account with that secret.
inline AuthAccount sampleAccount() {
    return AuthAccount{.id = "a1", .issuer = "GitHub", .label = "ann", .secret = kSampleSecretBase32};
}

struct SampleEnrollment {
    std::string issuer = "Acme";
    std::string label = "ann@example.com";
    Bytes secret = kSampleSecret;
    std::uint32_t issuedAt = kSampleIssued;
    std::uint32_t expiresAt = 0;  // never
};

// SHA-1, 6 digits, 30 s.
inline Bytes enrollmentPacket(const SampleEnrollment& fields = {}) {
    Bytes packet = {'Z', 'E', 'L', 'V', 1, 1, 6, 30, 0, 0, 0, 0, 0, 0, 0, 0};
    writeBigEndian32(packet, 8, fields.issuedAt);
    writeBigEndian32(packet, 12, fields.expiresAt);
    packet.push_back(static_cast<std::uint8_t>(fields.secret.size()));
    packet.push_back(static_cast<std::uint8_t>(fields.issuer.size()));
    packet.push_back(static_cast<std::uint8_t>(fields.label.size()));
    packet.insert(packet.end(), fields.secret.begin(), fields.secret.end());
    packet.insert(packet.end(), fields.issuer.begin(), fields.issuer.end());
    packet.insert(packet.end(), fields.label.begin(), fields.label.end());
    packet.resize(77, 0);
    return packet;
}

// Relying party 3, a 60-second lifetime from `issuedAt`.
inline Bytes signInPacket(std::uint32_t issuedAt = kSampleIssued) {
    Bytes packet = {'Z', 'L', 'S', 'I', 1, 3, 0, 0};
    for (std::uint8_t b = 0; b < 48; ++b) packet.push_back(b);
    packet.resize(77, 0xEE);
    writeBigEndian32(packet, 56, issuedAt);
    writeBigEndian32(packet, 60, issuedAt + 60);
    return packet;
}

// Relying party `relyingPartyId`, channel 00..0f, browser key 20..3f, a 60-second lifetime from `issuedAt` and
// trailing bytes 0xEE: the packet the sign-in tests and their fixed vectors are built on.
inline Bytes signInPacketFor(std::uint8_t relyingPartyId, std::uint32_t issuedAt = kSampleIssued) {
    Bytes packet = {'Z', 'L', 'S', 'I', 1, relyingPartyId, 0, 0};
    for (std::uint8_t b = 0x00; b < 0x10; ++b) packet.push_back(b);
    for (std::uint8_t b = 0x20; b < 0x40; ++b) packet.push_back(b);
    packet.resize(77, 0xEE);
    writeBigEndian32(packet, 56, issuedAt);
    writeBigEndian32(packet, 60, issuedAt + 60);
    return packet;
}

// A two-minute lifetime from `issuedAt`.
inline Bytes deviceLinkPacket(std::uint32_t issuedAt = kSampleIssued) {
    return DeviceLinkPayload(Bytes(16, 0x11), SecretBytes(32, 0x22), issuedAt, issuedAt + 120).encode();
}

inline Bytes withByte(Bytes packet, std::size_t offset, std::uint8_t value) {
    packet[offset] = value;
    return packet;
}

// The circle of `blob` as a PNG, `side` pixels square.
inline Bytes circlePng(const Bytes& blob, int side = 400) {
    return VisualCodeRaster::png(VisualCodeEncoder().encodeToBits(blob), side);
}

}  // namespace zelvio::testing
