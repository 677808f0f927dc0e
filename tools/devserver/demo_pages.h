#pragma once
// The demo sites' two pages, plain HTML with a little inline script and nothing loaded from elsewhere. The
// element ids are what browser tests look for: signin-circle, match-code, signin-link and status on the sign-in
// page; enroll-circle and enroll-link on the enrollment page.

#include <string>
#include <string_view>

#include "demo_accounts.h"

namespace zelvio::devserver {

// Opens a channel, shows its circle, match code and link, polls the channel's status with the channel's poll
// secret once a second until it shows "Signed in as <label>", and opens a fresh channel when the old one has
// expired.
std::string signInPage(std::string_view siteName);

// The new account's circle and import link, served from `circleUrl`.
std::string enrollmentPage(std::string_view siteName, const DemoEnrollment& enrollment, std::string_view link,
                           std::string_view circleUrl);

}  // namespace zelvio::devserver
