/*
 * Builds the two pages as strings, from raw literals with the site's values spliced in between.
 * Each spliced value passes through escapeHtml exactly once: titles inside head, the rest in the
 * page functions. The sign-in script is a constant appended unchanged; it gets its data from the
 * site's API while the page is open and writes it through textContent and element properties,
 * where no HTML escaping is needed.
 */
#include "demo_pages.h"

namespace zelvio::devserver {
namespace {

// A single pass over the input, so the ampersands of the entities it writes are not escaped a
// second time. Both kinds of quote are replaced too, which makes the result fit for quoted
// attribute values as well as element text.
std::string escapeHtml(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Escapes the title itself, so callers must pass it raw; an ampersand escaped beforehand would
// show up as a visible entity. The result closes the head and leaves opening the body to the
// caller.
std::string head(std::string_view title) {
    return R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>)" + escapeHtml(title) +
           R"(</title>
<style>
  body { font-family: sans-serif; max-width: 34rem; margin: 2rem auto; padding: 0 1rem; color: #1b1f23; }
  img { display: block; width: 320px; height: 320px; margin: 1rem 0; }
  [hidden] { display: none; }
  #match-code { font-size: 2.5rem; font-weight: bold; letter-spacing: 0.2em; margin: 0.5rem 0; }
  #status { min-height: 1.5em; font-weight: bold; }
</style>
</head>
)";
}

// Everything the page does. "case" in the page's own query (?case=totpUnavailable) goes on to the channel.
constexpr std::string_view kSignInScript = R"(<script>
"use strict";
(() => {
  const circle = document.getElementById("signin-circle");
  const code = document.getElementById("match-code");
  const link = document.getElementById("signin-link");
  const statusLine = document.getElementById("status");
  let channel = null;
  let busy = false;
  let timer = 0;

  async function openChannel() {
    try {
      const answer = await fetch("/api/demo/channel" + location.search, { method: "POST" });
      if (!answer.ok) throw new Error("the site answered " + answer.status);
      channel = await answer.json();
      circle.src = channel.circle;
      code.textContent = channel.matchCode;
      link.href = channel.link;
      statusLine.textContent = "Waiting for your phone\u2026";
    } catch (error) {
      channel = null;
      statusLine.textContent = "No sign-in code: " + error.message + ". Trying again\u2026";
    }
  }

  function signedIn(label) {
    clearInterval(timer);
    document.getElementById("signin-panel").hidden = true;
    statusLine.textContent = "Signed in as " + label;
  }

  async function poll() {
    if (!channel) return openChannel();
    // Only this tab holds the poll secret; the channel id alone is in the circle for anyone to read.
    const answer = await fetch("/api/demo/channel/" + channel.channelId + "/status",
                               { headers: { Authorization: "Bearer " + channel.pollSecret } });
    // A channel the site has forgotten counts as expired.
    const { state, accountLabel } = answer.ok ? await answer.json() : { state: "expired" };
    if (state === "approved") {
      signedIn(accountLabel);
    } else if (state === "rejected") {
      statusLine.textContent = "Sign-in was rejected. A new code follows when this one runs out.";
      if (Date.now() / 1000 >= channel.expiresAt) await openChannel();
    } else if (state === "expired") {
      await openChannel();
    }
  }

  // One request at a time, also when the network is slow.
  async function tick() {
    if (busy) return;
    busy = true;
    try {
      await poll();
    } catch (error) {
      statusLine.textContent = "Lost the site: " + error.message + ". Trying again\u2026";
    } finally {
      busy = false;
    }
  }

  timer = setInterval(tick, 1000);
  tick();
})();
</script>
)";

}  // namespace

// The page starts without a code and the script fills it in. A tick runs at load and then every
// second: with no channel it opens one, otherwise it asks for the state. Pending changes nothing,
// approved stops the timer and hides the panel, and rejected waits for expiresAt by the browser's
// clock. Expired, or a status answer that is not OK, opens a new channel at once. A failed opening
// leaves channel null, so the next tick tries again, while a failed poll keeps the channel.
std::string signInPage(std::string_view siteName) {
    // For the places in the body only; head gets the raw name.
    const std::string name = escapeHtml(siteName);
    // The script has to come after the elements, because it looks them up by id as soon as it
    // runs.
    return head("Sign in to " + std::string(siteName)) + R"(<body>
<h1>Sign in to )" +
           name +
           R"(</h1>
<div id="signin-panel">
<p>Scan the circle with Zelvio on your phone, then pick this code there:</p>
<p id="match-code">--</p>
<img id="signin-circle" alt="Sign-in circle for Zelvio">
<p><a id="signin-link" href="#">Sign in with Zelvio on this device</a></p>
</div>
<p id="status">Getting a sign-in code&hellip;</p>
<p>No )" + name +
           R"( account in Zelvio yet? <a href="/enroll">Make a demo account</a> first.</p>
)" + std::string(kSignInScript) +
           "</body>\n</html>\n";
}

// The link and the circle's address come ready made from the caller; escaping keeps an ampersand
// or quote in them from breaking the attribute.
std::string enrollmentPage(std::string_view siteName, const DemoEnrollment& enrollment, std::string_view link,
                           std::string_view circleUrl) {
    const std::string label = escapeHtml(enrollment.account.label);
    return head("New " + std::string(siteName) + " demo account") + R"(<body>
<h1>New )" +
           escapeHtml(siteName) +
           R"( demo account</h1>
<p>Add it to Zelvio: scan this circle from the app's Add account screen, or open the link on a device that has
Zelvio.</p>
<img id="enroll-circle" src=")" +
           escapeHtml(circleUrl) + R"(" alt="Enrollment circle for Zelvio">
<p><a id="enroll-link" href=")" +
           escapeHtml(link) + R"(">Add )" + label + R"( to Zelvio on this device</a></p>
<p>Issuer <b id="enroll-issuer">)" +
           escapeHtml(enrollment.account.issuer) + R"(</b>, account <b id="enroll-label">)" + label +
           R"(</b>. The circle is good for ten minutes.</p>
<p>Then <a href="/">sign in</a> with it.</p>
</body>
</html>
)";
}

}  // namespace zelvio::devserver
