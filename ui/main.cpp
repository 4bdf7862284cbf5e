// The program: reads its command line, opens the display, loads the card driver library,
// creates the main window and runs it until 退出, the close box or a signal ends it. On
// every way out the program has a say in, the card is stopped first.
#include "acquisition/StartStop.h"
#include "common/ShutdownSignals.h"
#include "driver/DllDef.h"
#include "driver/LoadedCardDriver.h"
#include "ui/FrmMultiBuf.h"
#include "ui/FrmRecording.h"
#include "ui/FrmScope.h"
#include "ui/Translations.h"
#include "ui/TriggerPanel.h"
#include "waveform/Trigger.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QMessageBox>
#include <QScreen>
#include <QSocketNotifier>
#include <QStringList>
#include <QStyle>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// A channel number typed for the window means the channel it shows under that number:
// 1 is 通道1.
constexpr int32_t WindowFirstChannel = 1;

// The program's own options, described once for both readings of the command line.
// A new option is added here and read in main.
struct Options {
    // Its own help option rather than the parser's, whose --help-all would need the
    // display-opening application to list the toolkit's options.
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Displays this help and exits.")};
    QCommandLineOption version{{QStringLiteral("V"), QStringLiteral("version")},
                               QStringLiteral("Displays the version and exits.")};
    QCommandLineOption scope{QStringLiteral("scope"),
                             QStringLiteral("Opens the waveform window beside the main window.")};
    QCommandLineOption timebase{
        QStringLiteral("timebase"),
        QStringLiteral("Opens the waveform window showing SECONDS per screen, from 0.001 to 10 "
                       "(the nearest of its 1-2-5 steps); 2 by default."),
        QStringLiteral("SECONDS")};
    QCommandLineOption trigger{
        QStringLiteral("trigger"),
        QStringLiteral("Opens the waveform window triggered in Normal mode on channel CH, 1 to 32 "
                       "as the window names them (通道1 to 通道32), SLOPE rising, falling or either, "
                       "at LEVEL volts; e.g. 1:rising:0.5."),
        QStringLiteral("CH:SLOPE:LEVEL")};
    QCommandLineOption open{
        QStringLiteral("open"),
        QStringLiteral("Opens FILE, a recording (the recorder's CSV or a sigrok session), in the "
                       "waveform window alone: no card, no driver library and no main window. "
                       "The file is only read."),
        QStringLiteral("FILE")};
    QCommandLineOption language{
        QStringLiteral("language"),
        QStringLiteral("Shows the windows in LANG: zh, the design's Chinese (the default, "
                       "whatever the desktop's locale), or en, English. QAL4410_LANGUAGE "
                       "chooses it when this option is not given."),
        QStringLiteral("LANG")};

    explicit Options(QCommandLineParser& parser)
    {
        parser.setApplicationDescription(QStringLiteral(
            "Test and programming sample of the QAL4410 acquisition card: identifies the "
            "card, acquires its analog channels and reads and writes its digital inputs "
            "and outputs. The toolkit's own options (-platform, -display, -style, ...) are "
            "accepted too."));
        // The toolkit's options are single-dash words (-platform, -style); the program's
        // read the same way, and -h and -V stay the short forms of --help and --version.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOption(help);
        parser.addOption(version);
        parser.addOption(scope);
        parser.addOption(timebase);
        parser.addOption(trigger);
        parser.addOption(language);
        parser.addOption(open);
    }
};

QStringList argumentList(int argc, char* argv[])
{
    QStringList arguments;
    for (int index = 0; index < argc; ++index) arguments << QString::fromLocal8Bit(argv[index]);
    return arguments;
}

// The toolkit's own options, which it takes out of argv only once it opens a display,
// so that the first reading can tell a user's slip from them: those of every Qt
// program, those of widget programs, and the X11 ones the toolkit still accepts.
void addToolkitOptions(QCommandLineParser& parser)
{
    const char* const withValue[] = {
        "platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger",
        "qwindowgeometry", "qwindowicon", "qwindowtitle", "session", "display", "geometry",
        "style", "stylesheet", "name", "title", "visual", "ncols", "cmap", "fn", "font", "bg",
        "background", "fg", "foreground", "btn", "button", "im", "inputstyle"};
    const char* const withoutValue[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
    for (const char* name : withValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : withoutValue) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

// The name the program was started by, at the head of its messages.
const char* programName = "qal4410";

// A usage error: the parser's message, then where to look, on stderr.
void reportUsageError(const QString& message)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", programName,
                 qPrintable(message), programName);
}

// The span --timebase asks for, in seconds; empty when it is not a number from 1 ms to 10 s.
std::optional<double> timebaseSeconds(const QString& value)
{
    bool isNumber = false;
    // QString::toDouble reads "." as the point whatever the locale.
    const double seconds = value.trimmed().toDouble(&isNumber);
    if (!isNumber || !(seconds >= 0.001 && seconds <= 10.0)) return std::nullopt;
    return seconds;
}

// The language --language or QAL4410_LANGUAGE asks for, or the design's.
Translations::Choice chosenLanguage(const QCommandLineParser& parser)
{
    const QString option = QStringLiteral("language");
    const char* variable = Translations::environmentVariable;
    return Translations::chooseLanguage(
        parser.isSet(option) ? std::optional(parser.value(option)) : std::nullopt,
        qEnvironmentVariableIsSet(variable) ? std::optional(qEnvironmentVariable(variable))
                                            : std::nullopt);
}

// Reads the arguments; the usage error they hold, or an empty text. Options only: the
// program takes no other argument.
QString commandLineError(QCommandLineParser& parser, const QStringList& arguments)
{
    if (!parser.parse(arguments)) return parser.errorText();
    if (!parser.positionalArguments().isEmpty()) {
        return QStringLiteral("Unexpected argument '%1'.")
            .arg(parser.positionalArguments().constFirst());
    }
    const QString timebase = QStringLiteral("timebase");
    if (parser.isSet(timebase) && !timebaseSeconds(parser.value(timebase))) {
        return QStringLiteral("--timebase: '%1' is not a span in seconds from 0.001 to 10.")
            .arg(parser.value(timebase));
    }
    const QString trigger = QStringLiteral("trigger");
    if (parser.isSet(trigger)) {
        const TriggerTextResult text = parseTriggerText(parser.value(trigger).toStdString(), WindowFirstChannel);
        if (!text.trigger) {
            return QStringLiteral("--trigger: %1.").arg(QString::fromStdString(text.error));
        }
    }
    const Translations::Choice language = chosenLanguage(parser);
    if (!language.error.isEmpty()) return language.error;
    return {};
}

// The --trigger the command line holds, already read without error by commandLineError.
TriggerText triggerText(const QCommandLineParser& parser)
{
    return *parseTriggerText(parser.value(QStringLiteral("trigger")).toStdString(), WindowFirstChannel).trigger;
}

// A usage error the first reading found, told instead of the missing display: with no
// display there is no second reading, and the slip is what the user can mend at once.
QString usageErrorBeforeDisplay;

// Answers --help and --version, which need no display, before the toolkit opens one.
// Any other error is told by the second reading, once the toolkit has taken its own
// options; the first one's is kept for a display that can't be opened. Returns the exit
// status when the command line asked one of these, nothing otherwise.
std::optional<int> answerWithoutDisplay(int argc, char* argv[])
{
    QCommandLineParser parser;
    const Options options(parser);
    addToolkitOptions(parser);
    usageErrorBeforeDisplay = commandLineError(parser, argumentList(argc, argv));
    if (parser.isSet(options.help)) {
        // The parser takes the usage line's program name from the application.
        const QCoreApplication console(argc, argv);
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(options.version)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    return std::nullopt;
}

// The one sentence for a machine where no display could be used at all.
void explainNoDisplay()
{
    std::fprintf(stderr,
                 "%s: no display could be opened; run it on a desktop, or without one as "
                 "'xvfb-run -a %s'.\n",
                 programName, programName);
}

// The toolkit chooses and opens its platform (X11, Wayland, offscreen, ...) while the
// QApplication is constructed, from -platform, -display, QT_QPA_PLATFORM, DISPLAY and
// WAYLAND_DISPLAY, with its own fallbacks. When none can be used it reports a fatal
// message and aborts. Guessing that outcome beforehand from the variables misses a
// display that is named but unreachable, or a platform that doesn't exist, and refuses
// -platform offscreen; so the program lets the toolkit try, and turns the one fatal
// message of a failed construction into the explanation and status 2. The toolkit's
// messages while it tries ("could not connect to display", the plugins it knows) are
// held back meanwhile: after a failure the program's one sentence is all a user reads;
// once a display is open, they are printed as always.
QtMessageHandler toolkitMessageHandler = nullptr;
bool openingDisplay = false;

struct HeldMessage {
    QtMsgType type;
    std::string category;  // the context's category name, kept past the call
    QString text;
};
std::vector<HeldMessage> heldMessages;

void onToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (openingDisplay && type == QtFatalMsg) {
        if (usageErrorBeforeDisplay.isEmpty()) {
            explainNoDisplay();
        } else {
            reportUsageError(usageErrorBeforeDisplay);
        }
        std::fflush(stderr);
        std::_Exit(2);  // nothing is loaded yet, and the half-made application can't be undone
    }
    if (openingDisplay) {
        heldMessages.push_back({type, context.category != nullptr ? context.category : "", message});
        return;
    }
    toolkitMessageHandler(type, context, message);
}

std::unique_ptr<QApplication> openDisplay(int& argc, char* argv[])
{
    toolkitMessageHandler = qInstallMessageHandler(onToolkitMessage);
    openingDisplay = true;
    auto application = std::make_unique<QApplication>(argc, argv);
    openingDisplay = false;
    qInstallMessageHandler(toolkitMessageHandler);
    return application;
}

// Once the command line has proved right: the messages held while the display opened.
// After a usage error they are dropped, and the program's own sentence stands alone.
void releaseToolkitMessages(bool print)
{
    for (const HeldMessage& held : print ? heldMessages : std::vector<HeldMessage>{}) {
        const QMessageLogContext context(nullptr, 0, nullptr, held.category.c_str());
        toolkitMessageHandler(held.type, context, held.text);
    }
    heldMessages.clear();
}

// The toolkit ends the process with exit() when its display connection breaks
// ("The X11 connection broke"), from inside the event loop: no window close, no return
// from exec(). An exit handler stops the card then. It is armed while a card is loaded.
CardDriver* cardToStopAtExit = nullptr;

void stopCardAtExit()
{
    if (cardToStopAtExit != nullptr) stopAcquisition(*cardToStopAtExit);
}

class StopCardAtExit {
public:
    explicit StopCardAtExit(CardDriver& card)
    {
        static const bool registered = std::atexit(stopCardAtExit) == 0;
        (void)registered;
        cardToStopAtExit = &card;
    }
    ~StopCardAtExit() { cardToStopAtExit = nullptr; }  // the window's unload has stopped it
    StopCardAtExit(const StopCardAtExit&) = delete;
    StopCardAtExit& operator=(const StopCardAtExit&) = delete;
};

}  // namespace

int main(int argc, char* argv[])
{
    // Before anything opens a file, so the display connection can't become "stderr".
    ShutdownSignals::openClosedStandardStreams();
    const int signalPipe = ShutdownSignals::install();

    if (argc > 0 && argv[0] != nullptr && *argv[0] != '\0') programName = argv[0];
    QCoreApplication::setApplicationName(QStringLiteral("qal4410"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QAL_VERSION));
    if (const std::optional<int> status = answerWithoutDisplay(argc, argv)) return *status;

    const std::unique_ptr<QApplication> application = openDisplay(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/qal4410.png")));
    // The desktop entry's name, by which a Wayland compositor matches the window to it.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.qal4410.qal4410"));

    // The second reading: the toolkit has taken its options out, so what is left and
    // unknown is the user's slip.
    QCommandLineParser parser;
    const Options options(parser);
    if (const QString error = commandLineError(parser, QCoreApplication::arguments());
        !error.isEmpty()) {
        releaseToolkitMessages(false);
        reportUsageError(error);
        return 2;
    }
    releaseToolkitMessages(true);

    // Every text from here on, the driver-error dialog's too, is in the chosen language.
    if (const QString error = Translations::install(*application, chosenLanguage(parser).language);
        !error.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", programName, qPrintable(error));
        return 1;
    }

    // SIGINT, SIGTERM and SIGHUP arrive as bytes on the pipe and are handled here, in
    // the event loop, from the first dialog on: the main window is closed as 退出 closes
    // it, which stops the card, or the driver-error dialog is closed, and the program ends
    // with 128 + the signal's number, as a shell reports a signal. Ending the event loop
    // ends a dialog's loop too.
    int endingSignal = 0;
    QWidget* windowToClose = nullptr;
    std::optional<QSocketNotifier> signalNotifier;
    if (signalPipe != -1) {
        signalNotifier.emplace(signalPipe, QSocketNotifier::Read);
        QObject::connect(&*signalNotifier, &QSocketNotifier::activated, application.get(),
                         [&windowToClose, &endingSignal] {
                             endingSignal = ShutdownSignals::takeSignal();
                             if (endingSignal == 0) return;
                             if (windowToClose != nullptr) {
                                 windowToClose->close();  // the last window: the loop ends
                             } else {
                                 QApplication::closeAllWindows();
                             }
                             QCoreApplication::exit(128 + endingSignal);
                         });
    }

    // --open: the recording's window is the program's only one, and no card is needed.
    if (parser.isSet(options.open)) {
        FrmRecording recording;
        windowToClose = &recording;
        // The program's only window: most of the screen, so that the plot, the readings
        // and the spectrum's table each have room, never below what its controls need.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QSize room = screen->availableGeometry().size() * 0.9;
            recording.resize(room.expandedTo(recording.minimumSizeHint()));
        }
        recording.show();
        recording.open(parser.value(options.open));
        const int status = application->exec();
        return endingSignal != 0 ? 128 + endingSignal : status;
    }

    std::string loadError;
    std::unique_ptr<LoadedCardDriver> card = LoadedCardDriver::load(loadError);
    if (!card) {
        std::fprintf(stderr, "%s: %s\n", programName, loadError.c_str());
        // A message box needs someone to see it; on a screen-less platform stderr is all.
        const QString platform = QGuiApplication::platformName();
        if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) {
            QMessageBox::critical(nullptr, QStringLiteral("QAL4410"),
                                  QCoreApplication::translate("main", "无法加载板卡驱动库。") +
                                      QStringLiteral("\n\n") + QString::fromStdString(loadError));
        }
        return endingSignal != 0 ? 128 + endingSignal : 1;
    }
    // Which driver answers, so a user never has to guess.
    std::fprintf(stderr, "%s: card driver library %s\n", programName,
                 card->libraryPath().c_str());
    const StopCardAtExit stopAtExit(*card);

    // The module state lives for the whole run, the window's for as long as it exists.
    DllDef::ModuleState module;
    FrmMultiBuf window(module, *card);
    window.setDriverLibraryPath(QString::fromStdString(card->libraryPath()));

    windowToClose = &window;

    // A level beyond the card's span is a slip the user can mend at once; with a scale
    // the card leaves unknown, the scope opens and says why its trigger cannot work.
    if (parser.isSet(options.trigger)) {
        const TriggerSettingsResult settings =
            triggerSettings(triggerText(parser), false, codeScaleOf(window.windowState()));
        if (!settings.edge && window.windowState().CodeSpan != 0) {
            reportUsageError(QStringLiteral("--trigger: %1.").arg(QString::fromStdString(settings.error)));
            return 2;
        }
    }

    window.show();

    // --scope: the waveform window opens beside the main window, which keeps the focus.
    std::unique_ptr<FrmScope> scope;
    if (parser.isSet(options.scope) || parser.isSet(options.timebase) || parser.isSet(options.trigger)) {
        scope = std::make_unique<FrmScope>(window);
        if (parser.isSet(options.timebase)) scope->setSpan(*timebaseSeconds(parser.value(options.timebase)));
        if (parser.isSet(options.trigger)) {
            const TriggerText trigger = triggerText(parser);
            scope->triggerPanel()->setTrigger(TriggerMode::Normal, trigger.channel, trigger.slope,
                                              trigger.level);
        }
        QPoint place = window.frameGeometry().topRight() + QPoint(8, 0);
        // As large as the free screen beside the main window allows, its title bar
        // included, and never below what its controls need. On a screen too small for
        // both side by side it goes over the main window rather than past the screen's
        // edge, where its trigger panel could not be reached.
        if (const QScreen* screen = window.screen()) {
            const QRect free = screen->availableGeometry();
            const int titleBar = scope->style()->pixelMetric(QStyle::PM_TitleBarHeight);
            const QSize room(free.right() - place.x() - 8, free.bottom() - place.y() - titleBar - 8);
            const QSize size = room.expandedTo(scope->minimumSizeHint());
            scope->resize(size);
            place.setX(std::max(free.left(), std::min(place.x(), free.right() + 1 - size.width())));
        }
        scope->move(place);
        scope->show();
    }
    const int status = application->exec();
    return endingSignal != 0 ? 128 + endingSignal : status;
}
