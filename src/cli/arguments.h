#pragma once
// A small reader of command-line words: options ("--name value", "--flag") and positionals.

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelvio::cli {

// A wrong command line: exit code 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Arguments {
public:
    // `valueOptions` take a value, `flags` do not; anything else starting with "--" is a usage error.
    Arguments(const std::vector<std::string>& words, const std::vector<std::string>& valueOptions,
              const std::vector<std::string>& flags);

    bool flag(const std::string& name) const;
    std::optional<std::string> value(const std::string& name) const;
    std::string required(const std::string& name) const;
    const std::vector<std::string>& positionals() const { return positionals_; }
    // The positionals must be exactly `count`, described by `what` in the error.
    void expectPositionals(std::size_t count, const std::string& what) const;

private:
    std::map<std::string, std::string> values_;
    std::vector<std::string> flags_;
    std::vector<std::string> positionals_;
};

}  // namespace zelvio::cli
