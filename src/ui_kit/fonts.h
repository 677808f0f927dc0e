#pragma once

namespace zelvio {

// Registers the bundled Roboto family and the Material Icons font and makes Roboto the application font. Call once,
// after the QGuiApplication exists and before any page loads.
void loadUiKitFonts();

}  // namespace zelvio
