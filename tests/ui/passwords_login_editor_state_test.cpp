// The login editor's C++ side: its wording for adding and editing, the save rules, the generator's effect on the
// password's visibility, and what a failed or slow save leaves behind.
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "screens/passwords/login_editor_state.h"
#include "security/os_vault_key_store.h"
#include "ui_test_main.h"
#include "unit/state/state_test_support.h"

namespace zelvio {
namespace {

using testing::VaultFixture;

struct Scene {
    explicit Scene(std::vector<LoginItem> logins = {}) {
        if (!logins.empty()) vault.vault().saveContents(VaultContents{.logins = std::move(logins)});
        state = std::make_unique<AppState>(vault.config());
        testing::settle(state->logins());
    }

    std::unique_ptr<LoginEditorState> editor(const QString& loginId = {}) {
        auto editor = std::make_unique<LoginEditorState>();
        editor->setAppState(state.get());
        editor->setLoginId(loginId);
        editor->componentComplete();
        return editor;
    }

    std::vector<LoginItem> stored() const { return vault.vault().loadContents().logins; }

    VaultFixture vault;
    std::unique_ptr<AppState> state;
};

const LoginItem kGitHub{.id = "g", .title = "GitHub", .username = "ann", .password = "pw", .url = "https://github.com"};

}  // namespace

class PasswordsLoginEditorStateTest : public QObject {
    Q_OBJECT

private slots:
    void addingAndEditingAreWordedApart() {
        Scene scene({kGitHub});
        const auto adding = scene.editor();
        QVERIFY(!adding->editing());
        QCOMPARE(adding->title(), QStringLiteral("Add password"));
        QCOMPARE(adding->saveText(), QStringLiteral("Save password"));
        QCOMPARE(adding->initialTitle(), QString());

        const auto editing = scene.editor("g");
        QVERIFY(editing->editing());
        QCOMPARE(editing->title(), QStringLiteral("Edit password"));
        QCOMPARE(editing->saveText(), QStringLiteral("Save changes"));
        QCOMPARE(editing->initialTitle(), QStringLiteral("GitHub"));
        QCOMPARE(editing->initialUsername(), QStringLiteral("ann"));
        QCOMPARE(editing->initialPassword(), QStringLiteral("pw"));
        QCOMPARE(editing->initialUrl(), QStringLiteral("https://github.com"));
    }

    void aFormThatCannotBeSavedShowsWhyAndStoresNothing_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("neither title nor username") << ""
                                                    << ""
                                                    << "pw"
                                                    << "Add a title or username";
        QTest::newRow("blank title and username") << "  "
                                                  << "\t"
                                                  << "pw"
                                                  << "Add a title or username";
        QTest::newRow("no password") << "GitHub"
                                     << ""
                                     << ""
                                     << "Password is required";
    }
    void aFormThatCannotBeSavedShowsWhyAndStoresNothing() {
        QFETCH(QString, title);
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QString, message);
        Scene scene;
        const auto editor = scene.editor();
        QSignalSpy messages(editor.get(), &LoginEditorState::messageRequested);
        QSignalSpy finished(editor.get(), &LoginEditorState::finished);
        editor->save(title, username, password, {}, {});
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.front().front().toString(), message);
        QVERIFY(!editor->saving());
        QTest::qWait(50);
        QCOMPARE(finished.count(), 0);
        QVERIFY(scene.stored().empty());
    }

    void savingANewLoginStoresTheFormAsTyped() {
        Scene scene({kGitHub});
        const auto editor = scene.editor();
        QSignalSpy finished(editor.get(), &LoginEditorState::finished);
        editor->save(" ", " bob ", "  ", " https://forum.example ", "\n first line\nsecond \n");
        QVERIFY(finished.wait());
        const std::vector<LoginItem> stored = scene.stored();
        QCOMPARE(stored.size(), std::size_t{2});
        QCOMPARE(stored.front(), kGitHub);
        const LoginItem& added = stored.back();
        QCOMPARE(added.id.size(), std::size_t{32});
        QCOMPARE(added.title, std::string("bob"));
        QCOMPARE(added.username, std::string("bob"));
        QCOMPARE(added.password, std::string("  "));
        QCOMPARE(added.url, std::string("https://forum.example"));
        QCOMPARE(added.note, std::string("first line\nsecond"));
        QVERIFY(!editor->saving());
    }

    void editingReplacesTheLoginWhereItStands() {
        Scene scene({kGitHub, LoginItem{.id = "f", .title = "Forum", .password = "x"}});
        const auto editor = scene.editor("g");
        QSignalSpy finished(editor.get(), &LoginEditorState::finished);
        editor->save("GitHub work", "ann", "new pw", "", "");
        QVERIFY(finished.wait());
        const std::vector<LoginItem> stored = scene.stored();
        QCOMPARE(stored.size(), std::size_t{2});
        QCOMPARE(stored.front(),
                 (LoginItem{.id = "g", .title = "GitHub work", .username = "ann", .password = "new pw"}));
        QCOMPARE(stored.back().id, std::string("f"));
    }

    void savingIsSetOnlyWhileTheVaultIsWritten() {
        Scene scene;
        const auto editor = scene.editor();
        QSignalSpy finished(editor.get(), &LoginEditorState::finished);
        {
            // The first save of a new vault writes its key, which waits here.
            const std::lock_guard<std::mutex> hold(scene.vault.store->writeGate);
            editor->save("GitHub", "", "pw", "", "");
            QVERIFY(editor->saving());
            // A second tap meanwhile stores nothing more.
            editor->save("GitHub", "", "pw", "", "");
        }
        QVERIFY(finished.wait());
        QVERIFY(!editor->saving());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(scene.stored().size(), std::size_t{1});
    }

    // The failure shows with its full description, the kind's prefix included.
    void aFailedSaveKeepsTheEditorAndSaysWhy() {
        Scene scene({kGitHub});
        const auto editor = scene.editor("g");
        QSignalSpy messages(editor.get(), &LoginEditorState::messageRequested);
        QSignalSpy finished(editor.get(), &LoginEditorState::finished);
        const std::string key = scene.vault.store->entries.read(kVaultMasterKeyEntry).value();
        scene.vault.store->remove(kVaultMasterKeyEntry);
        editor->save("Renamed", "ann", "pw", "", "");
        QVERIFY(messages.wait());
        QCOMPARE(messages.front().front().toString(),
                 QString("Bad state: Encrypted vault exists but its OS-protected key is unavailable"));
        QCOMPARE(finished.count(), 0);
        QVERIFY(!editor->saving());
        scene.vault.store->write(kVaultMasterKeyEntry, key);
        QCOMPARE(scene.stored(), std::vector<LoginItem>{kGitHub});
    }

    void generatingShowsThePassword() {
        Scene scene;
        const auto editor = scene.editor();
        QVERIFY(editor->obscured());
        const QString password = editor->generate();
        QCOMPARE(password.size(), 20);
        QVERIFY(!editor->obscured());
        editor->setObscured(true);
        QVERIFY(editor->generate() != password);
        QVERIFY(!editor->obscured());
    }
};

}  // namespace zelvio

ZELVIO_UI_TEST_MAIN(zelvio::PasswordsLoginEditorStateTest)
#include "passwords_login_editor_state_test.moc"
