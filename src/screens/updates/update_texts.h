#pragma once
// The updates page's wording: byte counts, the release notes by kind, and a failure of the update service as one
// short sentence.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace zelvio {

// "0 KB", "1.5 KB", "12.5 MB": one decimal, KB below one MiB.
QString formatBytes(std::int64_t bytes);

struct ChangelogGroup {
    QString name;
    QStringList entries;

    bool operator==(const ChangelogGroup&) const = default;
};

// "Features", "Improvements", "Bug fixes" and "Other", in that order, by the entries' "[feature]",
// "[improvement]" and "[bugfix]" tags (any case); only groups that got an entry.
std::vector<ChangelogGroup> groupChangelog(const std::vector<std::string>& entries);

QString friendlyError(const std::exception_ptr& failure);

}  // namespace zelvio
