// Record in the waveform window: every block the window takes, of the channels shown
// when recording began, written to CSV or a sigrok session by the recorder's own
// writers and rules until Record is pressed again, with a counter of the blocks written
// and lost and the file's name. The window side: the rules, the blocks taken and the
// counts are capture/WindowRecording's, whose file has a thread of its own, so that the
// window's ticks never wait on the file; this shows them.
#pragma once

#include "ui/ScopeFiles.h"

#include <QString>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class FrmMultiBuf;
class ScopeModel;
class QFileDialog;
class QLabel;
class QPushButton;
class QTimer;
class WindowRecording;
struct TickBlocks;

class ScopeRecorder : public QWidget {
    Q_OBJECT
public:
    // The formats offered, the first chosen at first.
    static const std::vector<ScopeFiles::Format>& formats();

    // The Record button and the counter, for the end of the toolbar of `scope`, whose
    // `model` says which channels are shown; closing `scope` ends a recording.
    ScopeRecorder(FrmMultiBuf& mainWindow, const ScopeModel& model, QWidget* scope);
    // A recording still going is finished, its file whole under its name.
    ~ScopeRecorder() override;

    // Begins recording from the next tick on; false, with the reason in the counter,
    // when the file cannot be made (nothing at `path` is touched then).
    // A regular file at `path` is replaced once the recording is finished, or with
    // ExistingFile::Refuse kept, and the recording refused.
    bool startRecording(const QString& path, ScopeFiles::Format format,
                        ExistingFile existing = ExistingFile::Replace);
    // Ends the file whole and gives it its name.
    void stopRecording();
    bool recording() const { return recording_ != nullptr; }

    int64_t blocksWritten() const;
    int64_t blocksLost() const;
    // Scans handed to the file's own thread and not yet taken up by it; 0 when not
    // recording.
    int64_t scansWaiting() const;

    QPushButton* button() const { return button_; }
    // The blocks written and lost and the file's name, brought up to date every second
    // and at once when blocks are lost; after the end, what the file holds or what went
    // wrong.
    QLabel* counter() const { return counter_; }
    // The save dialog while it is open; none otherwise.
    QFileDialog* dialog() const { return dialog_; }

    // After every tick that took blocks: the blocks the window read from the ring, once
    // for its history and this recording alike.
    void take(const TickBlocks& blocks);

    // The time of each tick, by which blocks the card dropped while the window was held
    // are told; the computer's steady clock unless a card on a clock of its own is followed.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    void setClock(Clock clock) { clock_ = std::move(clock); }

signals:
    void recordingChanged(bool recording);

private slots:
    void acquisitionStarted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pressed();
    void openDialog();
    // Ends the recording; `why` says what ended it when the user did not.
    void finish(const QString& why);
    void showRecording(bool on);
    void showCounts();
    // The counter's text; with `whole` false the file's name is elided to a fixed width,
    // so that a long name never widens the window.
    QString counterText(int64_t written, int64_t lost, bool whole = false) const;
    void say(const QString& text, bool error);

    FrmMultiBuf& mainWindow_;
    const ScopeModel& model_;
    QWidget& scope_;
    std::unique_ptr<WindowRecording> recording_;
    QString fileName_;
    QString recordingPath_;
    // The counts of the recording that ended last, for the counter after its end.
    int64_t endedWritten_ = 0;
    int64_t endedLost_ = 0;
    int64_t shownLost_ = 0;  // the lost blocks the counter shows
    QPushButton* button_ = nullptr;
    QLabel* counter_ = nullptr;
    bool counterShowsError_ = false;
    bool counterFixed_ = false;  // sized for the counts while recording
    QFileDialog* dialog_ = nullptr;
    QTimer* watchTimer_ = nullptr;
    Clock clock_ = [] { return std::chrono::steady_clock::now(); };
};
