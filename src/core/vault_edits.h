#pragma once
// List edits shared by every writer of the vault: lists are replaced whole, never changed in place.

#include <algorithm>
#include <string_view>
#include <vector>

namespace zelvio {

// Replaces the first item with the same id in place, or appends the item at the end.
template <class Item>
std::vector<Item> upsertById(const std::vector<Item>& list, const Item& item) {
    std::vector<Item> copy = list;
    const auto same = std::find_if(copy.begin(), copy.end(), [&](const Item& each) { return each.id == item.id; });
    if (same != copy.end()) {
        *same = item;
    } else {
        copy.push_back(item);
    }
    return copy;
}

// Every item with that id removed.
template <class Item>
std::vector<Item> removeById(const std::vector<Item>& list, std::string_view id) {
    std::vector<Item> copy;
    copy.reserve(list.size());
    std::copy_if(list.begin(), list.end(), std::back_inserter(copy), [&](const Item& each) { return each.id != id; });
    return copy;
}

}  // namespace zelvio
