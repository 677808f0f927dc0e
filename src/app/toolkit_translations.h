#pragma once

#include <QLocale>

namespace zelvio {

// Qt's own texts (the buttons of its dialogs) in the user's language where the app offers it, Hungarian, and in
// English otherwise; the app's own texts are English whatever the language. A second call replaces the first.
void installToolkitTranslations(const QLocale& locale = QLocale());

}  // namespace zelvio
