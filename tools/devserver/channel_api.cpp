/*
 * Lets the phone look at a sign-in channel and then approve or reject it. Each of the three
 * handlers first asks pendingChannel for a channel that is still open; when that returns nothing,
 * the error is already written and the handler just returns. What it does return is a snapshot, so
 * the final word belongs to settle on the site's shared channels, which can still fail after the
 * check has passed.
 */
#include "channel_api.h"

#include <optional>
#include <variant>

#include "approval_check.h"
#include "base/base64.h"
#include "http_answers.h"

namespace zelvio::devserver {
namespace {

// The one captured group is the channel id, which the handlers read as groups.at(0): 32 hex
// digits, so 16 bytes. Each route appends its last word after the slash.
constexpr const char* kChannelPattern = "/api/auth/scan/channel/([0-9a-fA-F]{32})/";

// The channel still waiting for its answer, or nothing after answering with the reason.
std::optional<SignInChannel> pendingChannel(DemoSite& site, const std::string& idHex, std::int64_t now,
                                            httplib::Response& response) {
    auto channel = site.channels.find(idHex, now);
    // Expiry is tested before the other states, since an expired channel is also not pending and
    // would otherwise answer 410 instead of 404.
    if (!channel || channel->state == ChannelState::expired) {
        answerError(response, 404, "channel_not_found");
        return std::nullopt;
    }
    if (channel->state != ChannelState::pending) {
        answerError(response, 410, "channel_not_found");
        return std::nullopt;
    }
    return channel;
}

Json contextJson(const DemoSite& site, const SignInChannel& channel) {
    const std::string code = channel.matchCode();
    Json context;
    context["channelId"] = channel.idHex();
    context["origin"] = site.party.origin;
    context["browserPublicKey"] = toBase64Url(channel.browserPublicKey);
    context["expiresAt"] = channel.expiresAt;
    context["matchCode"] = code;
    context["matchChoices"] = matchCodeChoices(code, channel.id);
    context["userAgent"] = channel.userAgent;
    return context;
}

void approve(DemoSite& site, const std::string& idHex, const httplib::Request& request, httplib::Response& response) {
    // One reading of the clock serves the lookup, the check and the settling, so all three judge
    // expiry by the same second.
    const std::int64_t now = unixNow();
    const auto channel = pendingChannel(site, idHex, now, response);
    if (!channel) return;
    const auto refuse = [&](int status, const std::string& code) {
        // The site's own trouble leaves the channel open for another try; any other refusal ends it.
        if (code != "totp_encryption_unavailable") site.channels.settle(idHex, ChannelState::rejected, {}, now);
        answerError(response, status, code);
    };

    // A body that is no JSON object is refused like a wrong answer and costs the channel too.
    const std::optional<Json> body = jsonObjectBody(request);
    if (!body) return refuse(400, "invalid_request");
    const auto outcome = checkApproval(*channel, site.party.origin, *body, site.accounts, now);
    if (const auto* refusal = std::get_if<Refusal>(&outcome)) return refuse(refusal->status, refusal->code);

    // The key is pinned before the channel is settled, so a channel is approved here only for an
    // account whose key matches.
    const auto& accepted = std::get<AcceptedApproval>(outcome);
    // The first key an account signs in with is its key; another one is a phone this site does not know.
    if (!site.accounts.pinCredentialKey(accepted.accountLabel, accepted.credentialPublicKey)) {
        return refuse(403, "approval_denied");
    }
    // Another answer may have come first while this one was checked.
    if (!site.channels.settle(idHex, ChannelState::approved, accepted.accountLabel, now)) {
        // Answered directly rather than through refuse, which would try to settle a channel that
        // is no longer open.
        return answerError(response, 410, "channel_not_found");
    }
    answerJson(response, Json{{"state", "approved"}});
}

}  // namespace

void addChannelApi(VirtualHosts& hosts, const std::shared_ptr<DemoSite>& site) {
    hosts.getMatching(site->host, std::string(kChannelPattern) + "context",
                      [site](const httplib::Request&, httplib::Response& response, const auto& groups) {
                          const auto channel = pendingChannel(*site, groups.at(0), unixNow(), response);
                          if (channel) answerJson(response, contextJson(*site, *channel));
                      });

    hosts.postMatching(site->host, std::string(kChannelPattern) + "approve",
                       [site](const httplib::Request& request, httplib::Response& response, const auto& groups) {
                           approve(*site, groups.at(0), request, response);
                       });

    hosts.postMatching(site->host, std::string(kChannelPattern) + "reject",
                       [site](const httplib::Request&, httplib::Response& response, const auto& groups) {
                           const std::int64_t now = unixNow();
                           if (!pendingChannel(*site, groups.at(0), now, response)) return;
                           // The snapshot said pending a moment ago, but an approval on another
                           // thread may have settled the channel since.
                           if (!site->channels.settle(groups.at(0), ChannelState::rejected, {}, now)) {
                               return answerError(response, 410, "channel_not_found");
                           }
                           answerJson(response, Json{{"state", "rejected"}});
                       });
}

}  // namespace zelvio::devserver
