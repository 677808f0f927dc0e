import QtQuick
import QtQuick.Controls
import QtTest
import Zelvio.Screens
import Zelvio.State
import Zelvio.UiKit
import Zelvio.Test

// The card on a fixture vault whose clock the test sets. The RFC 6238 SHA-1 seed gives 89005924 at 1234567890,
// so a six-digit account shows 005924 there, at the first second of its period.
Item {
    id: root
    width: 412
    height: 800

    readonly property int periodStart: 1234567890

    Component {
        id: cardComponent
        AccountCard {
            width: 380
        }
    }
    Component {
        id: badgeComponent
        SettingsPastelIcon {}
    }
    SignalSpy {
        id: messages
        target: Messages
        signalName: "requested"
    }

    TestCase {
        id: test
        name: "AccountCard"
        when: windowShown

        function init() {
            Fixture.seed([
                { id: "rfc", issuer: "Example", label: "alice@example.com",
                  secret: "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ" },
                { id: "second", issuer: "other", label: "bob", secret: "JBSWY3DPEHPK3PXP" },
                { id: "broken", issuer: "  ", label: "imported", secret: "not base32!" },
            ])
            Fixture.setHideCodes(false)
            Fixture.time = root.periodStart
            Fixture.setClipboardText("")
            messages.clear()
        }

        function cleanup() {
            VeskMotion.reduced = false
        }

        function makeCard(id, y) {
            const card = createTemporaryObject(cardComponent, root, { accountId: id, y: y === undefined ? 0 : y })
            waitForRendering(card)
            return card
        }

        function stateOf(card) {
            return findChild(card, "cardState")
        }

        function test_showsTheCodeInTwoHalvesWithTheFullPeriod() {
            const card = makeCard("rfc")
            const state = stateOf(card)
            compare(state.codeText, "005  924")
            compare(state.remainingSeconds, 30)
            compare(state.initial, "E")
            verify(!findChild(card, "eyeButton").visible)
            verify(findChild(card, "copyButton").visible)
            compare(findChild(card, "codeButton").Accessible.name, "Copy code")
        }

        function test_aNewPeriodBringsTheNewCodeAndFullSeconds() {
            const state = stateOf(makeCard("rfc"))
            Fixture.time = root.periodStart + 29
            compare(state.codeText, "005  924")
            compare(state.remainingSeconds, 1)
            Fixture.time = root.periodStart + 30
            verify(state.codeText !== "005  924")
            compare(state.remainingSeconds, 30)
        }

        // With motion the ring follows the clock frame by frame; reduced, it moves as the seconds do; without a
        // code it stays empty.
        function test_theRingShowsThePartOfThePeriodLeft_data() {
            return [{ tag: "smooth", reduced: false }, { tag: "reduced motion", reduced: true }]
        }

        function test_theRingShowsThePartOfThePeriodLeft(data) {
            VeskMotion.reduced = data.reduced
            Fixture.time = root.periodStart + 12
            const ring = findChild(makeCard("rfc"), "totpRing")
            compare(ring.smooth, !data.reduced)
            tryVerify(() => Math.abs(ring.fraction - 18 / 30) < 1e-9)
            Fixture.time = root.periodStart + 13
            tryVerify(() => Math.abs(ring.fraction - 17 / 30) < 1e-9)
            VeskMotion.reduced = !data.reduced
            tryVerify(() => Math.abs(ring.fraction - 17 / 30) < 1e-9)
            VeskMotion.reduced = false

            compare(findChild(makeCard("broken", 200), "totpRing").fraction, 0)
        }

        // Cards and badges pick from one palette: the same text gets the same accent in both.
        function test_aCardAndABadgeGiveATextTheSameAccent() {
            const accents = []
            for (const id of ["rfc", "second"]) {
                const state = stateOf(makeCard(id))
                const badge = createTemporaryObject(badgeComponent, root, { label: state.issuer })
                verify(Qt.colorEqual(state.accent, badge.accent), state.issuer)
                accents.push(state.accent.toString())
            }
            verify(accents[0] !== accents[1], "the two issuers are meant to differ, or the check proves little")
        }

        function test_turnsUrgentAtFiveSeconds() {
            const card = makeCard("rfc")
            const state = stateOf(card)
            Fixture.time = root.periodStart + 24
            compare(state.remainingSeconds, 6)
            verify(!state.urgent)
            compare(card.accent, state.accent)
            Fixture.time = root.periodStart + 25
            compare(state.remainingSeconds, 5)
            verify(state.urgent)
            compare(card.accent, VeskTheme.pink)
        }

        function test_tappingAnOpenCodeCopiesIt() {
            const card = makeCard("rfc")
            mouseClick(findChild(card, "codeButton"))
            compare(Fixture.clipboardText(), "005924")
            compare(messages.count, 1)
            compare(messages.signalArguments[0][0], "Code copied · clears in 30 seconds")
        }

        function test_hiddenCodesAreMaskedAndATapRevealsForAWhile() {
            Fixture.setHideCodes(true)
            const card = makeCard("rfc")
            const state = stateOf(card)
            compare(state.codeText, "••••••")
            verify(findChild(card, "eyeButton").visible)
            compare(findChild(card, "codeButton").Accessible.name, "Reveal code")

            mouseClick(findChild(card, "codeButton"))
            compare(state.codeText, "005  924")
            compare(Fixture.clipboardText(), "")
            // Tapping the revealed code copies it; it never hides it.
            mouseClick(findChild(card, "codeButton"))
            compare(Fixture.clipboardText(), "005924")
            verify(state.revealed)
            tryCompare(state, "codeText", "••••••", 3000)
        }

        function test_theEyeTogglesAndAnotherRevealMasksTheFirst() {
            Fixture.setHideCodes(true)
            const first = makeCard("rfc")
            const second = makeCard("second", 250)
            const eye = findChild(first, "eyeButton")
            mouseClick(eye)
            verify(stateOf(first).revealed)
            compare(eye.tooltip, "Hide code")
            mouseClick(eye)
            verify(!stateOf(first).revealed)
            compare(eye.tooltip, "Reveal code")

            mouseClick(eye)
            mouseClick(findChild(second, "eyeButton"))
            verify(!stateOf(first).revealed)
            verify(stateOf(second).revealed)
        }

        function test_copyWorksWhileMasked() {
            Fixture.setHideCodes(true)
            const card = makeCard("rfc")
            mouseClick(findChild(card, "copyButton"))
            compare(Fixture.clipboardText(), "005924")
            compare(stateOf(card).codeText, "••••••")
        }

        function test_anUncomputableCodeShowsAPlaceholder() {
            const card = makeCard("broken")
            const state = stateOf(card)
            verify(!state.codeAvailable)
            compare(state.initial, "•")
            compare(state.codeProblem, "Secret must be RFC4648 Base32")
            verify(!findChild(card, "codeButton").enabled)
            mouseClick(findChild(card, "codeButton"))
            compare(Fixture.clipboardText(), "")
        }

        function openDeleteDialog(card) {
            mouseClick(findChild(card, "actionsButton"))
            const menu = findChild(card, "actionsMenu")
            tryCompare(menu, "opened", true)
            const item = menu.itemAt(1)
            compare(item.text, "Delete")
            mouseClick(item)
            const dialog = findChild(card, "deleteDialog")
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "Delete account?")
            compare(dialog.text, "Example · alice@example.com")
            return dialog
        }

        function test_cancellingTheDeleteKeepsTheAccount() {
            const card = makeCard("rfc")
            const dialog = openDeleteDialog(card)
            mouseClick(findChild(dialog.footer, "cancelButton"))
            tryCompare(dialog, "visible", false)
            compare(AppState.accounts.count, 3)
        }

        function test_confirmingTheDeleteRemovesTheAccount() {
            const card = makeCard("rfc")
            const dialog = openDeleteDialog(card)
            mouseClick(findChild(dialog.footer, "confirmButton"))
            tryCompare(AppState.accounts, "count", 2)
            tryCompare(AppState.accounts, "status", ListNotifier.Loaded)
        }
    }
}
