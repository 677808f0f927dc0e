#include "screens/updates/update_texts.h"

#include <QRegularExpression>

#include <array>

#include "base/errors.h"
#include "state/error_description.h"

namespace zelvio {
namespace {

constexpr double kKiB = 1024.0;
constexpr std::int64_t kMiB = 1048576;

bool isNetworkFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const NetworkError&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

QString formatBytes(std::int64_t bytes) {
    if (bytes < 1) return QStringLiteral("0 KB");
    if (bytes < kMiB) return QString::number(static_cast<double>(bytes) / kKiB, 'f', 1) + QStringLiteral(" KB");
    return QString::number(static_cast<double>(bytes) / static_cast<double>(kMiB), 'f', 1) + QStringLiteral(" MB");
}

std::vector<ChangelogGroup> groupChangelog(const std::vector<std::string>& entries) {
    static const QRegularExpression tagged(
        QRegularExpression::anchoredPattern(QStringLiteral(R"(\[(feature|improvement|bugfix)\]\s*(.*))")),
        QRegularExpression::CaseInsensitiveOption);
    std::array<ChangelogGroup, 4> groups{{{QStringLiteral("Features"), {}},
                                          {QStringLiteral("Improvements"), {}},
                                          {QStringLiteral("Bug fixes"), {}},
                                          {QStringLiteral("Other"), {}}}};
    for (const std::string& raw : entries) {
        const QString entry = QString::fromStdString(raw).trimmed();
        const QRegularExpressionMatch match = tagged.match(entry);
        if (!match.hasMatch()) {
            groups[3].entries << entry;
            continue;
        }
        const QString tag = match.captured(1).toLower();
        const std::size_t group = tag == QLatin1String("feature") ? 0 : tag == QLatin1String("improvement") ? 1 : 2;
        groups[group].entries << match.captured(2).trimmed();
    }
    std::vector<ChangelogGroup> shown;
    for (ChangelogGroup& group : groups) {
        if (!group.entries.isEmpty()) shown.push_back(std::move(group));
    }
    return shown;
}

QString friendlyError(const std::exception_ptr& failure) {
    if (isNetworkFailure(failure))
        return QStringLiteral("Could not reach the update server. Check your connection and try again.");
    const QString text = describeError(failure);
    if (text.contains(QLatin1String("No Zelvio release")))
        return QStringLiteral("No Zelvio release is published for this platform yet.");
    if (text.contains(QLatin1String("Update check failed")) || text.contains(QLatin1String("Download failed")))
        return QStringLiteral("The update server returned an error. Try again in a moment.");
    if (text.contains(QLatin1String("SHA-256")))
        return QStringLiteral("The downloaded package failed integrity verification. Try again.");
    if (text.contains(QLatin1String("Download cancelled"))) return QStringLiteral("Download cancelled.");
    return QStringLiteral("Could not check for updates.\n") + text;
}

}  // namespace zelvio
