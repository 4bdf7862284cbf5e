// The scope open beside the main window, for the window tests run once more with it:
// the main window must look and behave the same whether or not the scope follows it,
// holds its picture, is triggered, or records what it takes.
#pragma once

#include "ui/FrmMultiBuf.h"
#include "ui/FrmScope.h"
#include "ui/ScopeRecorder.h"
#include "ui/TriggerPanel.h"

#include <QFile>
#include <QObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// The folder the scope records into, removed with the scope once its file is finished:
// a child made after the recorder goes after it. On the way it checks that what was
// recorded is whole: the header, then whole blocks of 300 lines.
class RecordingFolder : public QObject {
public:
    explicit RecordingFolder(QObject* parent) : QObject(parent) {}
    ~RecordingFolder() override
    {
        for (int file = 1; file <= recordings; ++file) {
            QFile recorded(path(file));
            if (!recorded.open(QIODevice::ReadOnly)) {
                ADD_FAILURE() << "recording " << file << " beside the window left no file";
                continue;
            }
            const QByteArray text = recorded.readAll();
            EXPECT_TRUE(text.startsWith("time (s),通道1 (V)")) << text.left(80).toStdString();
            EXPECT_TRUE(text.endsWith('\n'));
            EXPECT_EQ((text.count(QByteArrayLiteral("\n")) - 1) % 300, 0) << "lines after the header";
        }
    }
    // The file of the n-th recording, one for each start.
    QString path(int recording) const
    {
        return folder.filePath(QStringLiteral("alongside-%1.csv").arg(recording));
    }
    QTemporaryDir folder;
    int recordings = 0;
};

// Records from every start of `window` on: a start ends the recording it finds, so the
// next one begins with a file of its own.
inline void recordEveryStart(FrmScope& scope, FrmMultiBuf& window)
{
    auto* folder = new RecordingFolder(&scope);
    // Connected after the scope's own start handler, which ends a recording going.
    if (auto* cmdStart = window.findChild<QPushButton*>(QStringLiteral("cmdStart"))) {
        QObject::connect(cmdStart, &QPushButton::clicked, folder, [&scope, folder] {
            if (!scope.recorder()->recording() &&
                scope.recorder()->startRecording(folder->path(folder->recordings + 1), ScopeFiles::Format::Csv)) {
                ++folder->recordings;
            }
        });
    }
}

// With QAL_TEST_WITH_SCOPE in the environment, a scope on `window`, shown; else none.
// "1": the scope follows the window. "stopped": its display is stopped, its cursors
// shown. "triggered": triggered as --trigger 1:rising:0 sets it, in Normal mode.
// "recording": it records from every start on, to CSV. "stopped_recording": it records
// so with its display stopped.
inline std::unique_ptr<FrmScope> scopeAlongside(FrmMultiBuf& window)
{
    const QByteArray mode = qgetenv("QAL_TEST_WITH_SCOPE");
    if (mode != "1" && mode != "stopped" && mode != "triggered" && mode != "recording" &&
        mode != "stopped_recording") {
        return nullptr;
    }
    auto scope = std::make_unique<FrmScope>(window);
    if (mode == "triggered") scope->triggerPanel()->setTrigger(TriggerMode::Normal, 1, Slope::Rising, 0.0);
    scope->show();
    static_cast<void>(QTest::qWaitForWindowExposed(scope.get()));
    if (mode == "stopped" || mode == "stopped_recording") {
        scope->setRunning(false);
        scope->setCursorsShown(true);
    }
    if (mode == "recording" || mode == "stopped_recording") recordEveryStart(*scope, window);
    return scope;
}
