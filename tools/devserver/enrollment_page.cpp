/*
 * Registers a demo site's routes for enrolling an account and for fetching its circle picture. The
 * page and the JSON route each call enroll once per request and hand out a link plus a picture URL
 * with the enrollment's token; the picture route enrolls nothing and finds the packet again by
 * that token.
 */
#include "enrollment_page.h"

#include <string>

#include "circle_png.h"
#include "demo_pages.h"
#include "enrollment_packet.h"
#include "http_answers.h"

namespace zelvio::devserver {
namespace {

// This path has to stay in step with the pattern of the picture route, which takes 32 lowercase
// hex digits as the token.
std::string circleUrl(const DemoEnrollment& enrollment) {
    return "/api/demo/enrollment/" + enrollment.token + "/circle.png";
}

}  // namespace

void addEnrollmentPage(VirtualHosts& hosts, const std::shared_ptr<DemoSite>& site) {
    // The handlers hold the shared_ptr by value, so the site lives as long as they do. Reloading
    // this page enrolls again.
    hosts.get(site->host, "/enroll", [site](const httplib::Request&, httplib::Response& response) {
        const DemoEnrollment enrollment = site->accounts.enroll(unixNow());
        answerPage(response, enrollmentPage(site->party.name, enrollment, enrollmentLink(enrollment.packet),
                                            circleUrl(enrollment)));
    });

    hosts.post(site->host, "/api/demo/enroll", [site](const httplib::Request&, httplib::Response& response) {
        const DemoEnrollment enrollment = site->accounts.enroll(unixNow());
        Json answer;
        answer["label"] = enrollment.account.label;
        answer["issuer"] = enrollment.account.issuer;
        answer["link"] = enrollmentLink(enrollment.packet);
        // The same packet the link carries in base64url, here as hex.
        answer["packet"] = toHex(enrollment.packet);
        answer["circle"] = circleUrl(enrollment);
        answerJson(response, answer);
    });

    hosts.getMatching(site->host, "/api/demo/enrollment/([0-9a-f]{32})/circle\\.png",
                      [site](const httplib::Request&, httplib::Response& response, const auto& groups) {
                          const auto packet = site->accounts.packetFor(groups.at(0));
                          // A well-formed token without a packet ends here; a malformed one does
                          // not match the pattern at all.
                          if (!packet) return answerError(response, 404, "enrollment_not_found");
                          answerCircle(response, *packet);
                      });
}

}  // namespace zelvio::devserver
