#pragma once
// Qt's own texts (the context menu of an edit, standard buttons, file dialogs) in Brazilian
// Portuguese like the rest of the application, from the translations Qt installs
// (qtbase_pt_BR in QLibraryInfo::TranslationsPath; Debian package qt6-translations-l10n).
// Without them the host still runs, with Qt's English texts, and says so in the log.

// Installs the translation on the application; false when it could not be loaded.
bool installQtTranslation();
