// The languages the windows can be shown in, and the translators that show them.
// The design's Chinese is the source text of every caption; another language is a
// translation file built from translations/qal4410_<code>.ts.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QCoreApplication;

namespace Translations {

// The design's own language, shown unless another is asked for.
inline constexpr const char* designLanguage = "zh";
// The variable that chooses a language when the command line does not.
inline constexpr const char* environmentVariable = "QAL4410_LANGUAGE";

// The codes of the known languages, the design's first: "zh", "en".
QStringList knownLanguages();

struct Choice {
    QString language;  // a known code, when there is no error
    QString error;     // the usage error, naming what was wrong and the known codes
};

// The language asked for by --language, else by the environment, else the design's.
// Whatever the desktop's locale, nothing else chooses one.
Choice chooseLanguage(const std::optional<QString>& option, const std::optional<QString>& environment);

// Where the program's translation files are looked for: beside the program in the
// build tree, then in the installed data folder.
QStringList searchFolders();

// Installs the program's translation for `language` and the toolkit's own, so that its
// dialogs (file dialogs, message box buttons) speak the same language. The design's
// language needs no file of the program's. Returns the error when the program's file is
// missing; the toolkit's is a help, not a need.
QString install(QCoreApplication& application, const QString& language,
                const QStringList& folders = searchFolders());

}  // namespace Translations
