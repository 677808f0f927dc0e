#include "sign_in_page.h"

#include <string>
#include <string_view>

#include "base/base64.h"
#include "circle_png.h"
#include "demo_pages.h"
#include "http_answers.h"

namespace zelvio::devserver {
namespace {

constexpr const char* kChannelPath = "/api/demo/channel";
constexpr const char* kChannelPattern = "/api/demo/channel/([0-9a-fA-F]{32})/";

Json channelJson(const OpenedSignInChannel& opened) {
    const SignInChannel& channel = opened.channel;
    const std::string id = channel.idHex();
    const SignInPacket packet = channel.packet();
    Json answer;
    answer["channelId"] = id;
    answer["packet"] = toHex(packet);
    answer["link"] = signInLink(packet);
    answer["matchCode"] = channel.matchCode();
    answer["expiresAt"] = channel.expiresAt;
    answer["circle"] = std::string(kChannelPath) + "/" + id + "/circle.png";
    answer["pollSecret"] = opened.pollSecret;
    return answer;
}

}  // namespace

void addSignInPage(VirtualHosts& hosts, const std::shared_ptr<DemoSite>& site) {
    hosts.get(site->host, "/", [site](const httplib::Request&, httplib::Response& response) {
        answerPage(response, signInPage(site->party.name));
    });

    hosts.post(site->host, kChannelPath, [site](const httplib::Request& request, httplib::Response& response) {
        const auto which = parseChannelCase(request.get_param_value("case"));
        if (!which) return answerError(response, 400, "unknown_case");
        const OpenedSignInChannel opened =
            site->channels.open(site->party.id, request.get_header_value("User-Agent"), *which, unixNow());
        answerJson(response, channelJson(opened));
    });

    hosts.getMatching(site->host, std::string(kChannelPattern) + "status",
                      [site](const httplib::Request& request, httplib::Response& response, const auto& groups) {
                          const auto channel = site->channels.find(groups.at(0), unixNow());
                          // Anyone who saw the circle knows the id: without the opener's secret the channel
                          // does not exist.
                          if (!channel || !channel->openedWith(bearerToken(request))) {
                              return answerError(response, 404, "channel_not_found");
                          }
                          Json answer;
                          answer["state"] = stateName(channel->state);
                          answer["accountLabel"] =
                              channel->state == ChannelState::approved ? Json(channel->accountLabel) : Json(nullptr);
                          answerJson(response, answer);
                      });

    hosts.getMatching(site->host, std::string(kChannelPattern) + "circle\\.png",
                      [site](const httplib::Request&, httplib::Response& response, const auto& groups) {
                          const auto channel = site->channels.find(groups.at(0), unixNow());
                          if (!channel) return answerError(response, 404, "channel_not_found");
                          answerCircle(response, channel->packet());
                      });
}

}  // namespace zelvio::devserver
