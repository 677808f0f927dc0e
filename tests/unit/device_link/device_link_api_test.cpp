/*
 * Checks the client side of the device-link relay without a server: request headers, endpoint
 * address, handling of replies and the upload size cap. Replies are written by hand as status and
 * body, or as JSON text. The one test that creates a DeviceLinkApi expects it to throw before
 * anything is sent.
 */
#include "device_link/device_link_api.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/errors.h"
#include "support/error_message.h"

namespace zelvio {
namespace {

using testing::formatMessage;

TEST(DeviceLinkApi, HeadersCarryTheTokenAndTransferIdInHex) {
    const DeviceLinkPayload payload(Bytes(16, 0xAB), SecretBytes(32, 0x0A), 1000, 1600);
    std::string tokenHex;
    // The byte 0x0A must appear as "0a": dropping the leading zero would shorten the 64-digit
    // token.
    for (int i = 0; i < 32; ++i) tokenHex += "0a";
    std::string transferHex;
    for (int i = 0; i < 16; ++i) transferHex += "ab";
    // Comparing whole vectors fixes the order and number of the headers as well as their text.
    EXPECT_EQ(deviceLinkHeaders(payload), (std::vector<HttpHeader>{{"Authorization", "Bearer " + tokenHex},
                                                                   {"X-Zelvio-Transfer-Id", transferHex},
                                                                   {"Cache-Control", "no-store"}}));
    ServiceConfig config;
    config.authHost = "auth.vesk.test";
    EXPECT_EQ(DeviceLinkApi::defaultEndpoint(config), "https://auth.vesk.test/api/zelvio/device-links");
}

TEST(DeviceLinkApi, RefusalsCarryTheRelaysErrorTextOrTheStatus) {
    const struct {
        int status;
        std::string body;
        std::string message;  // empty: passes
    } cases[] = {
        {200, "", ""},
        {204, "", ""},
        {299, "not json", ""},
        {404, "", "Device-link request failed (404)"},
        {404, "<html>gone</html>", "Device-link request failed (404)"},
        {410, R"({"error":"This link has expired"})", "This link has expired"},
        {500, R"({"error":42})", "Device-link request failed (500)"},
        {409, R"(["error"])", "Device-link request failed (409)"},
        {300, "", "Device-link request failed (300)"},
    };
    // Statuses 200 to 299 pass whatever the body holds, and 300 is already a refusal. The relay's
    // text is used only when the body is a JSON object whose "error" is a string; the number 42
    // and the array fall back to the status.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        HttpResponse response;
        response.status = c.status;
        response.body = c.body;
        try {
            requireDeviceLinkSuccess(response);
            // Reached only when nothing was thrown, so a row that expects a message fails here.
            EXPECT_EQ(c.message, "");
        } catch (const StateError& error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

TEST(DeviceLinkApi, ADownloadMustCarryTheEnvelopeAsBase64) {
    EXPECT_EQ(readDownloadedEnvelope(R"({"encryptedBlob":"AQID"})"), (Bytes{1, 2, 3}));
    for (const std::string body : {"", "null", "[]", R"({})", R"({"encryptedBlob":7})", R"({"blob":"AQID"})"}) {
        EXPECT_EQ(formatMessage([&] { readDownloadedEnvelope(body); }), "Device-link server omitted encrypted data")
            << body;
    }
    // Three characters are not a complete base64 group of four. Only the fact of a refusal is
    // checked, and its wording is left open.
    EXPECT_NE(formatMessage([&] { readDownloadedEnvelope(R"({"encryptedBlob":"AQI"})"); }), "no error");
}

TEST(DeviceLinkApi, AnEnvelopeOverTheCapIsRefusedBeforeSending) {
    // Nothing listens on this host: a request that went out would fail with a network error instead.
    ServiceConfig config;
    config.authHost = "relay.invalid";
    DeviceLinkApi api(config);
    const DeviceLinkPayload payload(Bytes(16, 1), SecretBytes(32, 2), 1000, 1600);
    // One byte over the cap, so a check that let in a single byte too many would fail.
    EXPECT_THROW(api.upload(Bytes(kMaxDeviceLinkEnvelopeBytes + 1, 0), payload), ArgumentError);
}

}  // namespace
}  // namespace zelvio
