// The updates page's wording: byte counts at the unit boundaries, release notes sorted by their tags, and each
// kind of update failure in its sentence.
#include <QtTest>

#include <exception>
#include <string>
#include <vector>

#include "base/errors.h"
#include "screens/updates/update_texts.h"
#include "ui_test_main.h"

// Lets a QVariant hold an exception pointer, which the test table needs for its `failure` column.
// The macro has to stand outside any namespace and before the type's first use there.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace zelvio {

class AppUpdateTextsTest : public QObject {
    Q_OBJECT

private slots:
    void formatBytesRoundsToOneDecimal_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // Zero and negative counts give a bare "0 KB" with no decimal, unlike one byte, which is
        // 0.00098 KB and rounds to "0.0 KB".
        QTest::newRow("nothing") << qint64{0} << "0 KB";
        QTest::newRow("negative") << qint64{-5} << "0 KB";
        QTest::newRow("one byte") << qint64{1} << "0.0 KB";
        QTest::newRow("one KiB") << qint64{1024} << "1.0 KB";
        // 1997 / 1024 is 1.9502, just above the point where rounding goes up; 1996 bytes would
        // give 1.9492 and so 1.9.
        QTest::newRow("rounds up") << qint64{1997} << "2.0 KB";
        QTest::newRow("just under a MiB") << qint64{1023 * 1024} << "1023.0 KB";
        // The unit is chosen from the byte count before rounding: one byte short of a MiB is still
        // shown in KB, although 1023.999 rounds to 1024.0.
        QTest::newRow("last KB value") << qint64{1048575} << "1024.0 KB";
        QTest::newRow("one MiB") << qint64{1048576} << "1.0 MB";
        QTest::newRow("twelve and a half") << qint64{12 * 1048576 + 524288} << "12.5 MB";
        // There is no unit above MB. The product starts with a qint64 because 2147483648 does not
        // fit in a 32-bit int.
        QTest::newRow("two GiB") << qint64{2} * 1024 * 1048576 << "2048.0 MB";
    }
    void formatBytesRoundsToOneDecimal() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(formatBytes(bytes), text);
    }

    void groupChangelogSortsByTag() {
        // Turns each group into one line, "name: entry | entry", so a single comparison covers the
        // groups' names and order as well as the entries in them.
        const auto grouped = [](std::vector<std::string> entries) {
            QStringList lines;
            for (const ChangelogGroup& group : groupChangelog(entries))
                lines << group.name + ": " + group.entries.join(" | ");
            return lines;
        };
        // Tags match in any letter case, and the blanks after them are dropped. Groups without
        // entries, here Improvements, are left out.
        QCOMPARE(grouped({"[Feature] Dark mode", "[BUGFIX]   Crash on start", "Tweaks"}),
                 QStringList({"Features: Dark mode", "Bug fixes: Crash on start", "Other: Tweaks"}));
        // Fixed order of groups, entries in their own order, both ends trimmed.
        QCOMPARE(grouped({"  Tweaks  ", "[bugfix]b1", "[improvement] i1", "[feature] f1", "[bugfix] b2 "}),
                 QStringList({"Features: f1", "Improvements: i1", "Bug fixes: b1 | b2", "Other: Tweaks"}));
        // A bare tag gives an empty row; the text after a tag loses any white space, not only ASCII's.
        QCOMPARE(grouped({"[feature]", "[feature]\u2003\u00a0Wide space"}), QStringList({"Features:  | Wide space"}));
        // The tag must open the entry, be one of the three and be closed; the text after it stays on its line.
        QCOMPARE(grouped({"Fixed [bugfix] later", "[fix] typo", "[feature Dark", "[feature] two\nlines"}),
                 QStringList({"Other: Fixed [bugfix] later | [fix] typo | [feature Dark | [feature] two\nlines"}));
        QVERIFY(groupChangelog({}).empty());
    }

    void friendlyErrorNamesTheFailure_data() {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("text");
        const QString unreachable = "Could not reach the update server. Check your connection and try again.";
        const QString serverError = "The update server returned an error. Try again in a moment.";
        // `error` is taken by value with its own type, so the pointer holds exactly that class.
        // friendlyError has to tell the classes apart, not only their texts.
        const auto row = [](const char* name, auto error, const QString& text) {
            QTest::newRow(name) << std::make_exception_ptr(error) << text;
        };
        row("no connection", NetworkError("Could not resolve host: auth.vesk.test"), unreachable);
        // The same words as in the cancel row below, but as a NetworkError: the class decides
        // before the text does.
        row("closed by a cancel", NetworkError("Download cancelled"), unreachable);
        row("no release", StateError("No Zelvio release is published for this platform"),
            "No Zelvio release is published for this platform yet.");
        // Both status rows share one sentence, so neither the code nor the step that failed
        // reaches the user.
        row("manifest status", StateError("Update check failed (500)"), serverError);
        row("package status", StateError("Download failed (404)"), serverError);
        // A FormatError gets this sentence for its digest text only; the bad version below, of the
        // same class, falls through to the general one.
        row("digest", FormatError("Downloaded package failed SHA-256 verification"),
            "The downloaded package failed integrity verification. Try again.");
        row("cancel", StateError("Download cancelled"), "Download cancelled.");
        // A failure with no sentence of its own keeps its details on a second line, headed by its
        // exception name.
        row("timeout", TimeoutError("The request took longer than 15 s"),
            "Could not check for updates.\nTimeoutException: The request took longer than 15 s");
        row("bad version", FormatError("Invalid semver: 1.2"),
            "Could not check for updates.\nFormatException: Invalid semver: 1.2");
        // A standard exception has no such name to show, so only its what() text follows.
        row("other exception", std::runtime_error("disk full"), "Could not check for updates.\ndisk full");
    }
    void friendlyErrorNamesTheFailure() {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, text);
        QCOMPARE(friendlyError(failure), text);
    }
};

}  // namespace zelvio

ZELVIO_UI_TEST_MAIN(zelvio::AppUpdateTextsTest)
#include "app_update_texts_test.moc"
