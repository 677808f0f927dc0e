import QtQuick
import QtTest
import Zelvio.Screens
import Zelvio.State
import Zelvio.Test

// The home list on a fixture vault: groups, summary, and the search that opens by pulling at the top.
Item {
    id: root
    width: 412
    height: 780

    Component {
        id: listComponent
        VaultList {
            anchors.fill: parent
            bottomReserve: 136
        }
    }

    TestCase {
        name: "VaultList"
        when: windowShown

        function account(id, issuer, label) {
            return { id: id, issuer: issuer, label: label, secret: "JBSWY3DPEHPK3PXP" }
        }

        function makeList(accounts) {
            Fixture.seed(accounts)
            const list = createTemporaryObject(listComponent, root)
            waitForRendering(list)
            return list
        }

        // Visible items of the list by objectName (cards, headings, the footer, the placeholder), top to bottom.
        function rows(list, name) {
            const found = []
            const collect = item => {
                if (item.objectName === name && item.visible)
                    found.push(item)
                for (let i = 0; i < item.children.length; ++i)
                    collect(item.children[i])
            }
            collect(list.listView)
            return found.sort((a, b) => a.mapToItem(list, 0, 0).y - b.mapToItem(list, 0, 0).y)
        }

        // A finger drag down the list, `distance` units in steps of 10.
        function pull(list, distance) {
            const view = list.listView
            mousePress(view, view.width / 2, 40)
            for (let moved = 10; moved <= distance; moved += 10)
                mouseMove(view, view.width / 2, 40 + moved, 16)
            mouseRelease(view, view.width / 2, 40 + distance, Qt.LeftButton, Qt.NoModifier, 16)
            wait(50)
        }

        function type(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function test_groupsWithTheSummaryLast() {
            const list = makeList([account("b", "beta", "x"), account("z", "Zelvio Admin", "root"),
                                   account("a", "Alpha", "y"), account("c", "alpha", "a")])
            const headers = rows(list, "sectionHeader")
            compare(headers.map(h => h.title), ["Logins", "Admin access"])
            verify(headers[0].first)
            verify(!headers[1].first)
            compare(list.listView.count, 4)
            compare(rows(list, "accountCard").map(c => c.accountId), ["c", "a", "b", "z"])
            const summaries = rows(list, "vaultSummary")
            compare(summaries.length, 1)
            compare(summaries[0].count, 4)
        }

        function test_onlyAdminAccountsStartWithAdminAccess() {
            const list = makeList([account("z", "Zelvio Admin", "root")])
            const headers = rows(list, "sectionHeader")
            compare(headers.map(h => h.title), ["Admin access"])
            verify(headers[0].first)
        }

        function test_summaryCountsInTheRightNumber_data() {
            return [
                { tag: "one", accounts: [account("a", "Alpha", "y")], line: "1 secured account" },
                { tag: "two", accounts: [account("a", "Alpha", "y"), account("b", "Beta", "x")],
                  line: "2 secured accounts" },
            ]
        }

        function test_summaryCountsInTheRightNumber(data) {
            const list = makeList(data.accounts)
            const summary = rows(list, "vaultSummary")[0]
            compare(findChild(summary, "summaryLine").text, data.line)
        }

        function test_aPullOf36AtTheTopOpensTheSearch() {
            const list = makeList([account("a", "Alpha", "y"), account("b", "Beta", "x")])
            pull(list, 20)
            verify(!list.searchOpen)
            pull(list, 120)
            verify(list.searchOpen)
            tryCompare(list.searchField.input, "activeFocus", true)
        }

        function test_aSearchWithoutMatchesAndClearAndClose() {
            const list = makeList([account("a", "Alpha", "y"), account("b", "Beta", "x")])
            pull(list, 120)
            tryCompare(list.searchField.input, "activeFocus", true)
            type("zzz")
            compare(list.rows.query, "zzz")
            compare(rows(list, "noMatch").length, 1)
            compare(rows(list, "vaultSummary").length, 0)

            mouseClick(findChild(list, "clearAndClose"))
            verify(!list.searchOpen)
            compare(list.rows.query, "")
            tryCompare(list, "reveal", 0)
            compare(rows(list, "noMatch").length, 0)
            compare(rows(list, "vaultSummary").length, 1)
        }

        function test_searchMatchesAnyCaseAndBlankQueriesShowAll() {
            const list = makeList([account("a", "Alpine", "me"), account("g", "GitHub", "alp@example.com"),
                                   account("b", "Beta", "x")])
            pull(list, 120)
            tryCompare(list.searchField.input, "activeFocus", true)
            type("ALP")
            compare(rows(list, "accountCard").map(c => c.accountId), ["a", "g"])
            compare(rows(list, "vaultSummary").length, 0)

            list.searchField.text = "   "
            compare(rows(list, "accountCard").length, 3)
            compare(rows(list, "vaultSummary").length, 1)
        }

        function test_aPullStartedBelowTheTopCountsOnlyFromTheTop() {
            const accounts = []
            for (let i = 0; i < 12; ++i)
                accounts.push(account("id" + i, "Issuer " + (10 + i), "user"))
            const list = makeList(accounts)
            const view = list.listView
            view.contentY = view.originY - view.topMargin + 100
            pull(list, 120)
            verify(!list.searchOpen)
            pull(list, 120)
            verify(list.searchOpen)
        }
    }
}
