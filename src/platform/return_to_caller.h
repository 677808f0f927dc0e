#pragma once

namespace zelvio {

// Going back to the application that opened a sign-in link. A Linux phone offers no way to bring the calling
// browser forward, so the answer is always false, at once; the caller then tells the user to switch back.
struct ReturnToCaller {
    static bool moveToPreviousApp();
};

}  // namespace zelvio
