#pragma once
// Markup planted in outside data, for tests that show it in the app's window: bold text and an image on a
// loopback port that listens and never answers. Text read as markup would fetch the image; text shown as written
// connects nowhere.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QTest>

#include <stdexcept>
#include <string>
#include <vector>

namespace zelvio::testing {

class MarkupProbe {
public:
    MarkupProbe() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        const bool listening = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                               ::listen(fd_, 16) == 0 &&
                               ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        if (!listening) throw std::runtime_error("cannot listen on loopback");
        port_ = ntohs(address.sin_port);
    }
    MarkupProbe(const MarkupProbe&) = delete;
    MarkupProbe& operator=(const MarkupProbe&) = delete;
    ~MarkupProbe() { ::close(fd_); }

    std::string markup() const { return "<b>x</b><img src='http://127.0.0.1:" + std::to_string(port_) + "/t'>"; }

    // Waits until shown text items hold each of `texts`; then names every shown text item holding the markup that
    // reads it as markup. Empty when all is well.
    QString problemShowing(QQuickWindow& window, const std::vector<std::string>& texts) const {
        for (const std::string& text : texts) {
            const QString wanted = QString::fromStdString(text);
            if (!QTest::qWaitFor([&] { return !shownTexts(window.contentItem(), wanted).isEmpty(); })) {
                return QStringLiteral("nothing shows \"%1\"").arg(wanted);
            }
        }
        QStringList readers;
        for (QQuickItem* item : shownTexts(window.contentItem(), QString::fromStdString(markup()))) {
            // Text and TextEdit read markup unless told PlainText (0); TextInput has no format and never does.
            const QVariant format = item->property("textFormat");
            if (format.isValid() && format.toInt() != 0) readers << item->property("text").toString();
        }
        return readers.isEmpty() ? QString() : QStringLiteral("read as markup: ") + readers.join(QStringLiteral(" | "));
    }

    // After time for a fetch to arrive.
    bool fetchedAnything() const {
        QTest::qWait(500);
        pollfd waiting{.fd = fd_, .events = POLLIN, .revents = 0};
        return ::poll(&waiting, 1, 0) > 0;
    }

private:
    static QList<QQuickItem*> shownTexts(QQuickItem* item, const QString& needle) {
        QList<QQuickItem*> found;
        if (!item->isVisible()) return found;
        if (item->property("text").toString().contains(needle)) found << item;
        for (QQuickItem* child : item->childItems()) found << shownTexts(child, needle);
        return found;
    }

    int fd_ = -1;
    int port_ = 0;
};

}  // namespace zelvio::testing
