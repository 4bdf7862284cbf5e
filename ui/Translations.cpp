// The languages of the windows: which one the user asked for, and loading its files.
#include "ui/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <array>

namespace {

struct Language {
    const char* code;
    const char* toolkitFile;  // the toolkit's own translation of its dialogs
};

// The design's language first. A new language is a row here and a .ts file.
constexpr std::array<Language, 2> languages{{
    {"zh", "qtbase_zh_CN"},
    {"en", "qtbase_en"},
}};

const Language* find(const QString& code)
{
    for (const Language& language : languages) {
        if (code == QLatin1String(language.code)) return &language;
    }
    return nullptr;
}

QString unknown(const QString& where, const QString& code)
{
    return QStringLiteral("%1: unknown language '%2'; known: %3.")
        .arg(where, code, Translations::knownLanguages().join(QStringLiteral(", ")));
}

}  // namespace

namespace Translations {

QStringList knownLanguages()
{
    QStringList codes;
    for (const Language& language : languages) codes << QLatin1String(language.code);
    return codes;
}

Choice chooseLanguage(const std::optional<QString>& option, const std::optional<QString>& environment)
{
    if (option) {
        if (!find(*option)) return {{}, unknown(QStringLiteral("--language"), *option)};
        return {*option, {}};
    }
    // An empty variable is one that is not set, as the shell's VAR= reads.
    if (environment && !environment->isEmpty()) {
        if (!find(*environment)) return {{}, unknown(QLatin1String(environmentVariable), *environment)};
        return {*environment, {}};
    }
    return {QLatin1String(designLanguage), {}};
}

QStringList searchFolders()
{
    const QString here = QCoreApplication::applicationDirPath();
    return {here + QStringLiteral("/translations"),
            here + QStringLiteral("/../../share/qal4410/translations")};
}

QString install(QCoreApplication& application, const QString& code, const QStringList& folders)
{
    const Language* language = find(code);
    if (language == nullptr) return unknown(QStringLiteral("language"), code);

    // The toolkit's file dialogs and buttons, in the toolkit's own translations folder.
    auto* toolkit = new QTranslator(&application);
    if (toolkit->load(QLatin1String(language->toolkitFile),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(toolkit);
    } else {
        delete toolkit;
    }

    if (code == QLatin1String(designLanguage)) return {};
    auto* program = new QTranslator(&application);
    const QString file = QStringLiteral("qal4410_") + code;
    for (const QString& folder : folders) {
        if (program->load(file, folder)) {
            QCoreApplication::installTranslator(program);
            return {};
        }
    }
    delete program;
    return QStringLiteral("the translation %1.qm is in none of %2.")
        .arg(file, folders.join(QStringLiteral(", ")));
}

}  // namespace Translations
