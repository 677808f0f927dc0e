#pragma once
// Handing the saved logins to the system's autofill service, so other apps' login forms can offer them.

namespace zelvio {

class AndroidAutofill {
public:
    virtual ~AndroidAutofill() = default;
    // Tells the service the logins changed; returns once it has taken them. Never fails.
    virtual void syncLogins() = 0;
};

// A Linux phone has no autofill service to hand the logins to.
class NoSystemAutofill final : public AndroidAutofill {
public:
    void syncLogins() override {}
};

}  // namespace zelvio
