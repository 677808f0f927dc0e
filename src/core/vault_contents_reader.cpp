// VaultContents::parse: reads the vault document with the parser's event interface, keeping only the
// members the readers look at, so a large vault never exists as a JSON tree.

#include <optional>

#include "core/vault_contents.h"
#include "core/vault_document.h"

namespace zelvio {
namespace {

// One element of the "accounts" or "logins" array: either not an object (kept to report its type) or
// the last value of each known key (discarded: absent). Containers are kept empty: only their type matters.
template <class Item>
struct Element {
    Json nonObject = Json(Json::value_t::discarded);
    std::array<Json, std::tuple_size_v<decltype(Item::kFields)>> members;
    Element() { members.fill(Json(Json::value_t::discarded)); }
    Element(Element&&) noexcept = default;
    Element& operator=(Element&&) noexcept = default;
    // Copies of seeds and passwords live here until the items are built.
    ~Element() {
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (Item::kFields[i].secret) wipeJsonStrings(members[i]);
        }
    }

    JsonMembers<std::tuple_size_v<decltype(Item::kFields)>> view() const {
        JsonMembers<std::tuple_size_v<decltype(Item::kFields)>> pointers{};
        for (std::size_t i = 0; i < members.size(); ++i) {
            pointers[i] = members[i].is_discarded() ? nullptr : &members[i];
        }
        return pointers;
    }
};

template <class Item>
struct List {
    bool isArray = false;
    std::vector<Element<Item>> elements;

    std::vector<Item> read() const {
        std::vector<Item> items;
        items.reserve(elements.size());
        for (const Element<Item>& element : elements) {
            if (!element.nonObject.is_discarded()) requireObject(element.nonObject, Item::kWhat);
            items.push_back(readFields(Item::kFields, element.view()));
        }
        return items;
    }
};

class VaultEvents {
public:
    // What the document held once parsing succeeded.
    bool topIsObject = false;
    Json version = Json(Json::value_t::discarded);
    List<AuthAccount> accounts;
    List<LoginItem> logins;
    std::optional<std::pair<std::size_t, bool>> failure;  // byte, number out of range

    bool null() { return value(Json(nullptr)); }
    bool boolean(bool flag) { return value(Json(flag)); }
    bool number_integer(Json::number_integer_t number) { return value(Json(number)); }
    bool number_unsigned(Json::number_unsigned_t number) { return value(Json(number)); }
    bool number_float(Json::number_float_t number, const Json::string_t& /*text*/) { return value(Json(number)); }
    bool string(Json::string_t& text) { return value(Json(text)); }
    bool binary(Json::binary_t& /*bytes*/) { return value(Json(Json::value_t::binary)); }
    bool start_object(std::size_t /*size*/) { return open(Json::value_t::object); }
    bool start_array(std::size_t /*size*/) { return open(Json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(Json::string_t& name) {
        Frame& frame = frames_.back();
        if (frame.role == Role::document) frame.slot = documentSlot(name);
        if (frame.role == Role::account) frame.slot = fieldIndex(AuthAccount::kFields, name);
        if (frame.role == Role::login) frame.slot = fieldIndex(LoginItem::kFields, name);
        return true;
    }
    bool parse_error(std::size_t byte, const std::string& /*token*/, const nlohmann::detail::exception& error) {
        constexpr int kNumberOutOfRange = 406;
        failure = {byte, error.id == kNumberOutOfRange};
        return false;
    }

private:
    enum class Role { document, accountList, loginList, account, login, skipped };
    enum DocumentSlot { kVersion, kAccounts, kLogins, kOther };
    struct Frame {
        Role role;
        int slot = -1;  // the member whose value comes next: a DocumentSlot or a key index
    };
    std::vector<Frame> frames_;

    static int documentSlot(std::string_view name) {
        if (name == "v") return kVersion;
        if (name == "accounts") return kAccounts;
        if (name == "logins") return kLogins;
        return kOther;
    }

    template <class Item>
    static void placeInList(List<Item>& list, Json&& scalar) {
        Element<Item> element;
        element.nonObject = std::move(scalar);
        list.elements.push_back(std::move(element));
    }

    template <class Item>
    static void placeInElement(Element<Item>& element, int slot, Json&& scalar) {
        if (slot >= 0) element.members[static_cast<std::size_t>(slot)] = std::move(scalar);
    }

    // A scalar, or the type of a container that starts here, lands where the open frame expects it.
    void place(Json&& scalar) {
        if (frames_.empty()) return;  // a document that is not an object
        Frame& frame = frames_.back();
        switch (frame.role) {
            case Role::document:
                if (frame.slot == kVersion) version = std::move(scalar);
                if (frame.slot == kAccounts) accounts = {};
                if (frame.slot == kLogins) logins = {};
                break;
            case Role::accountList:
                placeInList(accounts, std::move(scalar));
                break;
            case Role::loginList:
                placeInList(logins, std::move(scalar));
                break;
            case Role::account:
                placeInElement(accounts.elements.back(), frame.slot, std::move(scalar));
                break;
            case Role::login:
                placeInElement(logins.elements.back(), frame.slot, std::move(scalar));
                break;
            case Role::skipped:
                break;
        }
    }

    bool value(Json&& scalar) {
        place(std::move(scalar));
        return true;
    }

    // The role of the container that opens here, decided by where it stands.
    Role roleOfNew(Json::value_t type) {
        const bool object = type == Json::value_t::object;
        if (frames_.empty()) return object ? Role::document : Role::skipped;
        const Frame& frame = frames_.back();
        if (frame.role == Role::document && !object) {
            if (frame.slot == kAccounts) return Role::accountList;
            if (frame.slot == kLogins) return Role::loginList;
        }
        if (object && frame.role == Role::accountList) return Role::account;
        if (object && frame.role == Role::loginList) return Role::login;
        return Role::skipped;
    }

    bool open(Json::value_t type) {
        const Role role = roleOfNew(type);
        if (frames_.empty()) topIsObject = role == Role::document;
        if (role == Role::accountList) {
            accounts = {true, {}};
        } else if (role == Role::loginList) {
            logins = {true, {}};
        } else if (role == Role::account) {
            accounts.elements.emplace_back();
        } else if (role == Role::login) {
            logins.elements.emplace_back();
        } else if (role == Role::skipped) {
            place(Json(type));  // the member or element holds a container: its type is all that counts
        }
        frames_.push_back({role});
        return true;
    }

    bool close() {
        frames_.pop_back();
        return true;
    }
};

}  // namespace

VaultContents VaultContents::parse(std::string_view utf8) {
    checkJsonText(utf8);
    VaultEvents events;
    if (!Json::sax_parse(utf8.begin(), utf8.end(), &events)) {
        throwJsonSyntaxError(events.failure ? events.failure->first : 0, events.failure && events.failure->second);
    }
    if (!events.topIsObject) throw FormatError("Invalid vault contents");
    return vault_document::read(
        events.version.is_discarded() ? nullptr : &events.version, events.accounts.isArray,
        [&] { return events.accounts.read(); }, events.logins.isArray, [&] { return events.logins.read(); });
}

}  // namespace zelvio
