/*
 * Sorts command-line words in one pass into flags, option values and positionals, and throws
 * UsageError at the first word that does not fit. The lookups afterwards read only what that pass
 * stored. A command states its option names up front, then asks for values and checks the number
 * of positionals.
 */
#include "cli/arguments.h"

#include <algorithm>

namespace zelvio::cli {
namespace {
bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}
}  // namespace

Arguments::Arguments(const std::vector<std::string>& words, const std::vector<std::string>& valueOptions,
                     const std::vector<std::string>& flags) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // A single dash does not make an option here, so "-" and "-o" are positionals. So is a
        // lone "--", and the words after it are still read as options.
        if (word.rfind("--", 0) != 0 || word == "--") {
            positionals_.push_back(word);
        } else if (contains(flags, word)) {
            flags_.push_back(word);
        } else if (contains(valueOptions, word)) {
            // The next word is taken as the value whatever it looks like, even one starting with
            // "--"; only the end of the words is an error.
            if (i + 1 >= words.size()) throw UsageError(word + " needs a value");
            if (values_.count(word) != 0) throw UsageError(word + " given twice");
            values_[word] = words[++i];
        } else {
            throw UsageError("unknown option " + word);
        }
    }
}

bool Arguments::flag(const std::string& name) const {
    return contains(flags_, name);
}

// An option given with an empty value is present and returns "", while nullopt means that it was
// not given at all.
std::optional<std::string> Arguments::value(const std::string& name) const {
    const auto found = values_.find(name);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

std::string Arguments::required(const std::string& name) const {
    auto found = value(name);
    if (!found) throw UsageError(name + " is missing");
    return *found;
}

void Arguments::expectPositionals(std::size_t count, const std::string& what) const {
    if (positionals_.size() != count) throw UsageError("expected " + what);
}

}  // namespace zelvio::cli
