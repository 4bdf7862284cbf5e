// Export in the waveform window: the plot as a PNG picture, or the shown span of the
// shown channels as CSV or a sigrok session made by the recorder's own writers, so that
// the file is the one the recorder would write of those scans. The window side.
#pragma once

#include "ui/ScopeFiles.h"

#include <QString>
#include <QWidget>

#include <vector>

class FrmMultiBuf;
class ScopeModel;
class ScopePlot;
class QFileDialog;
class QLabel;
class QPushButton;

class ScopeExport : public QWidget {
    Q_OBJECT
public:
    // The formats offered, the first chosen at first.
    static const std::vector<ScopeFiles::Format>& formats();

    // A button and a line for what the last export did, for the end of the scope's
    // toolbar: the picture of `plot`, the scans and channels `model` shows.
    ScopeExport(FrmMultiBuf& mainWindow, const ScopeModel& model, ScopePlot& plot, QWidget* scope);
    // What a saved picture shows under the plot, as a bench scope saves it: the cursor
    // readings (the visible ones, in a row) and the table of readings.
    void setReadings(std::vector<QWidget*> cursorTexts, QWidget* table);

    // Writes the file and says in the window what it holds or why it could not. An
    // exported CSV carries the screen's time: the trigger at 0 in a triggered frame, as
    // in the recorder's triggered files; else 0 at its first scan, as a recording starts.
    // A regular file at `path` is replaced, or with ExistingFile::Refuse kept, and the
    // export refused.
    bool exportTo(const QString& path, ScopeFiles::Format format, ExistingFile existing = ExistingFile::Replace);

    QPushButton* button() const { return button_; }
    // What the last export wrote, or why it could not.
    QLabel* note() const { return note_; }
    // The save dialog while it is open; none otherwise.
    QFileDialog* dialog() const { return dialog_; }

private:
    void openDialog();
    bool exportPicture(const QString& path, ExistingFile existing);
    // The picture: the plot, the time base and the trigger's settings, then the readings.
    QImage picture() const;
    QString settingsText() const;
    bool exportScans(const QString& path, ScopeFiles::Format format, ExistingFile existing);
    void say(const QString& text, bool error);

    FrmMultiBuf& mainWindow_;
    const ScopeModel& model_;
    ScopePlot& plot_;
    QWidget& scope_;
    std::vector<QWidget*> cursorTexts_;
    QWidget* table_ = nullptr;
    QPushButton* button_ = nullptr;
    QLabel* note_ = nullptr;
    QFileDialog* dialog_ = nullptr;
};
