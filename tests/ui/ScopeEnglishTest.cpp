// The waveform window in English, offscreen on the fake card: in each state a user can
// bring it to, no text a user or an assistive tool meets is Chinese, and the line that
// state writes reads as it should in English, the model's own lines included.
#include "QtPrinting.h"
#include "WidgetTexts.h"
#include "support/FakeCard.h"
#include "ui/FrmMultiBuf.h"
#include "ui/FrmScope.h"
#include "ui/ScopeExport.h"
#include "ui/ScopePlot.h"
#include "ui/ScopeRecorder.h"
#include "ui/Translations.h"
#include "ui/TriggerPanel.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Channel 5 carries a square of 40 blocks' period, low for 20 blocks and high for 20:
// rising edges on the first scan of blocks 20, 60, 100, ... since the start.
class EnglishScope {
public:
    explicit EnglishScope(uint8_t resolutionBits)
    {
        card.cardRecord = {12, 34, 10, resolutionBits, 2};
        card.fillBlock = [this](int16_t* blockBuf) {
            const bool high = (blocksFilled++ / 20) % 2 == 1;
            for (int scan = 0; scan < 300; ++scan) {
                for (int channel = 0; channel < 32; ++channel) {
                    const int code = channel == 5 ? (high ? 45000 : 20000) : 32768;
                    blockBuf[1 + scan * 32 + channel] = static_cast<int16_t>(code);
                }
            }
        };
        window = std::make_unique<FrmMultiBuf>(module, card);
        window->show();
        scope = std::make_unique<FrmScope>(*window);
        scope->resize(1000, 700);
        scope->show();
        scope->setSpan(0.2);  // 4000 scans
        // The ticks come from the test alone.
        window->findChild<QTimer*>(QStringLiteral("TimerAD"))->stop();
    }

    void start() { QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmdStart")), Qt::LeftButton); }

    // One tick of TimerAD on which the card announces `blocks` blocks.
    void tick(int32_t blocks = 13)
    {
        card.queue("QueryBuf", {blocks});
        QMetaObject::invokeMethod(window->findChild<QTimer*>(QStringLiteral("TimerAD")), "timeout");
        QCoreApplication::processEvents();
    }

    TriggerPanel* trigger() const { return scope->triggerPanel(); }

    int blocksFilled = 0;
    QTemporaryDir folder;
    FakeCard card;
    DllDef::ModuleState module;
    std::unique_ptr<FrmMultiBuf> window;
    std::unique_ptr<FrmScope> scope;
};

struct StateCase {
    const char* name;
    uint8_t resolutionBits;
    std::function<void(EnglishScope&)> bringTo;
    std::function<QString(const EnglishScope&)> line;  // the line the state writes
    const char* expected;                               // how that line begins
};

void PrintTo(const StateCase& c, std::ostream* out) { *out << c.name; }

QString runLine(const EnglishScope& s) { return s.scope->statusLine()->text(); }
QString triggerLine(const EnglishScope& s) { return s.trigger()->statusLabel()->text(); }
QString plotLine(const EnglishScope& s) { return s.scope->plot()->message(); }
QString exportLine(const EnglishScope& s) { return s.scope->exporter()->note()->text(); }
QString recordLine(const EnglishScope& s) { return s.scope->recorder()->counter()->text(); }

class EnglishScopeTest : public ::testing::TestWithParam<StateCase> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Translations::install(*qApp, QStringLiteral("en"), {QStringLiteral(QAL_TRANSLATIONS_DIR)}),
                  QString());
    }

    void TearDown() override
    {
        // Back to the design's texts for the tests that follow in this process.
        for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
};

TEST_P(EnglishScopeTest, NoTextIsChineseAndTheStatesLineIsEnglish)
{
    const StateCase& c = GetParam();
    EnglishScope s(c.resolutionBits);
    c.bringTo(s);
    QCoreApplication::processEvents();

    EXPECT_EQ(s.scope->windowTitle(), QStringLiteral("QAL4410 waveforms"));
    const QString line = c.line(s);
    EXPECT_TRUE(line.startsWith(QString::fromUtf8(c.expected))) << line.toStdString();
    QList<QWidget*> widgets = s.scope->findChildren<QWidget*>();
    widgets.push_back(s.scope.get());
    for (const QWidget* widget : widgets) {
        for (const QString& text : textsOf(widget)) {
            EXPECT_FALSE(hasChinese(text)) << widget->objectName().toStdString() << ": " << text.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EnglishScopeTest,
    ::testing::Values(
        StateCase{"NotStarted", 16, [](EnglishScope&) {}, plotLine, "Not acquiring yet: press Start"},
        StateCase{"StartedNoBlockYet", 16, [](EnglishScope& s) { s.start(); }, plotLine,
                  "Acquiring, no data block received yet."},
        StateCase{"HistoryStillFilling", 16,
                  [](EnglishScope& s) {
                      s.start();
                      s.tick(5);
                  },
                  runLine, "Run; the history holds only 75.0 ms of the 200 ms a screen"},
        StateCase{"BlocksLost", 16,
                  [](EnglishScope& s) {
                      s.start();
                      s.tick(10);
                      s.tick(25);
                  },
                  runLine, "Run; 5 blocks lost, not read in time"},
        StateCase{"StoppedWithCursors", 16,
                  [](EnglishScope& s) {
                      s.start();
                      s.tick(20);
                      s.scope->setRunning(false);
                      s.scope->setCursorsShown(true);
                  },
                  runLine, "Stopped: picture held, acquisition goes on"},
        StateCase{"TriggerOff", 16, [](EnglishScope& s) { s.start(); }, triggerLine, "Trigger off"},
        StateCase{"TriggerWaiting", 16,
                  [](EnglishScope& s) {
                      s.start();
                      s.trigger()->setTrigger(TriggerMode::Normal, 5, Slope::Rising, 0.0);
                  },
                  triggerLine, "Waiting for trigger"},
        StateCase{"Triggered", 16,
                  [](EnglishScope& s) {
                      s.start();
                      s.trigger()->setTrigger(TriggerMode::Normal, 5, Slope::Rising, 0.0);
                      for (int k = 0; k < 3; ++k) s.tick();
                  },
                  triggerLine, "Triggered"},
        StateCase{"AutoUntriggered", 16,
                  [](EnglishScope& s) {
                      s.start();
                      s.trigger()->setTrigger(TriggerMode::Auto, 5, Slope::Rising, 4.9);
                      for (int k = 0; k < 3; ++k) s.tick();
                  },
                  triggerLine, "Auto: no trigger, picture not triggered"},
        StateCase{"SingleHeld", 16,
                  [](EnglishScope& s) {
                      s.start();
                      s.trigger()->setTrigger(TriggerMode::Single, 5, Slope::Rising, 0.0);
                      for (int k = 0; k < 3; ++k) s.tick();
                  },
                  triggerLine, "Single triggered, picture held"},
        StateCase{"SingleHeldWithNewSettings", 16,
                  [](EnglishScope& s) {
                      s.start();
                      s.trigger()->setTrigger(TriggerMode::Single, 5, Slope::Rising, 0.0);
                      for (int k = 0; k < 3; ++k) s.tick();
                      s.scope->findChild<QDoubleSpinBox*>(QStringLiteral("triggerLevel"))->setValue(1.0);
                  },
                  triggerLine, "Single triggered, picture held; new settings apply on Re-arm or Run"},
        StateCase{"StoppedWhileTriggering", 16,
                  [](EnglishScope& s) {
                      s.start();
                      s.trigger()->setTrigger(TriggerMode::Normal, 5, Slope::Rising, 0.0);
                      s.scope->setRunning(false);
                  },
                  triggerLine, "Stopped: waits for the trigger after Run"},
        StateCase{"UnknownResolution", 14,
                  [](EnglishScope& s) {
                      s.start();
                      s.trigger()->setTrigger(TriggerMode::Normal, 5, Slope::Rising, 0.0);
                      s.tick();
                  },
                  triggerLine, "The card's resolution is unknown: the level has no code"},
        StateCase{"UnknownResolutionPlot", 14,
                  [](EnglishScope& s) {
                      s.start();
                      s.tick();
                  },
                  plotLine, "The card's resolution is unknown (not 12 or 16 bits)"},
        StateCase{"RecordingRefusedBeforeTheStart", 16,
                  [](EnglishScope& s) {
                      s.scope->recorder()->startRecording(s.folder.filePath(QStringLiteral("r.csv")),
                                                          ScopeFiles::Format::Csv);
                  },
                  recordLine, "Cannot record: acquisition has not started"},
        StateCase{"Recording", 16,
                  [](EnglishScope& s) {
                      s.start();
                      s.scope->recorder()->startRecording(s.folder.filePath(QStringLiteral("r.csv")),
                                                          ScopeFiles::Format::Csv);
                      s.tick(2);
                      s.scope->recorder()->stopRecording();
                  },
                  recordLine, "saved r.csv: 2 blocks written, 0 lost"},
        StateCase{"ExportedScans", 16,
                  [](EnglishScope& s) {
                      s.start();
                      s.tick(20);
                      s.scope->exporter()->exportTo(s.folder.filePath(QStringLiteral("e.csv")),
                                                    ScopeFiles::Format::Csv);
                  },
                  exportLine, "Exported e.csv: 4 channels, 4000 scans"},
        StateCase{"ExportRefusedWithoutScans", 16,
                  [](EnglishScope& s) {
                      s.scope->exporter()->exportTo(s.folder.filePath(QStringLiteral("e.csv")),
                                                    ScopeFiles::Format::Csv);
                  },
                  exportLine, "Export failed: "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
