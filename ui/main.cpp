// The program: loads the card driver library, creates the main window and runs it.
#include "driver/DllDef.h"
#include "driver/LoadedCardDriver.h"
#include "ui/FrmMultiBuf.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

bool displayAvailable()
{
    auto isSet = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char* argv[])
{
    // Without a display the toolkit would abort with a trace; say it plainly instead.
    if (!displayAvailable()) {
        std::fprintf(stderr,
                     "qal4410: no display found; run it on a desktop, or without one as "
                     "'xvfb-run -a %s'.\n",
                     argc > 0 ? argv[0] : "qal4410");
        return 2;
    }

    QApplication application(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/qal4410.png")));

    std::string loadError;
    std::unique_ptr<LoadedCardDriver> card = LoadedCardDriver::load(loadError);
    if (!card) {
        std::fprintf(stderr, "qal4410: %s\n", loadError.c_str());
        // A message box needs someone to see it; on a screen-less platform stderr is all.
        const QString platform = QGuiApplication::platformName();
        if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) {
            QMessageBox::critical(nullptr, QStringLiteral("QAL4410"),
                                  QStringLiteral("无法加载板卡驱动库。\n\n") +
                                      QString::fromStdString(loadError));
        }
        return 1;
    }

    // The module state lives for the whole run, the window's for as long as it exists.
    DllDef::ModuleState module;
    FrmMultiBuf window(module, *card);
    window.show();
    return application.exec();
}
