pragma Singleton
import QtQuick

// Short messages for the bottom of the window; the root view shows them.
QtObject {
    signal requested(string text, int milliseconds)

    function show(text, milliseconds) {
        requested(text, milliseconds === undefined ? 4000 : milliseconds)
    }
}
