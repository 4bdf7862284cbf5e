// What the waveform window's Export and Record share: the file formats offered, the
// format a chosen name and filter give, the file dialog, and the recording setup for the
// shown channels, named and scaled as the window shows them. The window side.
#pragma once

#include "capture/Recording.h"
#include "driver/DllDef.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QFileDialog;
class QImage;
class QWidget;

namespace ScopeFiles {

enum class Format { Png, Csv, Session };

// The dialog's filter for a format: "CSV 表格 (*.csv)".
QString filterOf(Format format);
// ".png", ".csv", ".sr".
QString extensionOf(Format format);

struct Choice {
    QString path;
    Format format = Format::Csv;
    // A regular file at `path`: replaced once the new one is whole (the user was asked),
    // or kept and the writing refused.
    ExistingFile existing = ExistingFile::Replace;
};

// The file a dialog's answer names: a name ending in one of `offered` formats'
// extensions is written in that format; any other is written in the format of the
// chosen filter, whose extension is added, as the recorder reads formats from them.
Choice chosenFile(const QString& name, Format filtered, const std::vector<Format>& offered);

// The dialog asked before replacing a file at the name typed, not at the name its
// extension was added to: a file there is asked about here, in a question window-modal
// to `parent`, and `proceed` runs once the user said to replace it, or at once when
// nothing is there to replace (then a file made meanwhile is refused, not replaced);
// `kept` runs when the user keeps the file.
void confirmReplacing(QWidget* parent, const QString& typed, Choice choice,
                      const std::function<void(const Choice&)>& proceed,
                      const std::function<void(const Choice&)>& kept);

// A save dialog offering `offered`, the first chosen; shown with open(), so the window
// goes on drawing, and found by its object name. It asks before replacing a file.
QFileDialog* saveDialog(QWidget* parent, const QString& objectName, const QString& title,
                        const std::vector<Format>& offered);
// The format of the filter chosen in a dialog made by saveDialog.
Format chosenFilter(const QFileDialog& dialog, const std::vector<Format>& offered);

// A recording of `channels` named as the window names them (通道1 (V)), in volts on
// the window's scale, at the acquisition's nominal rate, its time 0 at its first scan.
RecordingSetup recordingSetup(const QString& path, Format format,
                              const std::vector<int32_t>& channels,
                              const DllDef::WindowState& window, int32_t scansPerSecond);

// A FIFO's writer waits in open() until a reader comes, and the window would wait with
// it: opened without waiting, a FIFO nobody reads is said at once. The descriptor is held
// while an export writes, so the reader found stays one.
class FifoReader {
public:
    explicit FifoReader(const std::string& path);
    ~FifoReader();
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;
    // True for a FIFO that no program reads.
    bool missing() const { return missing_; }

private:
    int fd_ = -1;
    bool missing_ = false;
};

// Saves `picture` as a PNG file at `path`, written as NAME.part and renamed over NAME once
// whole, as the recorder writes; `stopRequested` breaks a write that a FIFO's reader
// holds up. Returns the sentence saying why nothing was saved, or none once it is.
std::optional<QString> savePicture(const QImage& picture, const QString& path, ExistingFile existing,
                                   const std::function<bool()>& stopRequested);

// The path as the file system takes it, in the user's file name encoding.
std::string localPath(const QString& path);
// A message of the recorder's (UTF-8) for the window.
QString messageText(const std::string& message);

}  // namespace ScopeFiles
