#pragma once

class QQmlApplicationEngine;

namespace zelvio {

// Chooses the desktop portal's dialogs (the portal file chooser) where the desktop did not pick a platform theme;
// without a portal Qt falls back to its own dialogs. Call before creating the QGuiApplication.
void preferPortalDialogs();

// Application-wide set-up shared by the app and its screenshot renderer: names, the Basic style (the kit draws the
// look itself), Qt's own texts in the user's language and the bundled fonts. Call right after creating the
// QGuiApplication.
void prepareApplication();

// Opens the root window in `engine`, with Qt's own file dialogs filling it. AppState::setInstance must have been
// called.
void loadMainWindow(QQmlApplicationEngine& engine);

}  // namespace zelvio
