#pragma once

class QQuickWindow;

namespace zelvio {

// Without a portal or a platform theme Qt opens its own file dialogs inside the window, at the size of a desktop
// dialog, which crams a phone-wide window. From now on each one that opens in `window` fills it, and follows it
// when it is resized.
void fitFallbackFileDialogs(QQuickWindow& window);

}  // namespace zelvio
