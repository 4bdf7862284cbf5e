// 打开… in the live scope: a recording opened beside the live view, in a window of its
// own, so that acquisition and the live picture go on while the file is browsed. The
// window side of the program.
#pragma once

#include <QPushButton>

class FrmRecording;

class ScopeOpenFile : public QPushButton {
    Q_OBJECT
public:
    // The button for the scope's toolbar; Ctrl+O in `scope` does the same.
    explicit ScopeOpenFile(QWidget* scope);

    // Opens `path` in the recording window, made and shown beside the scope the first
    // time, and brought up after. Returns whether the file opened; if not, the window
    // says why.
    bool openFile(const QString& path);
    // The recording window; none before the first file.
    FrmRecording* recordingWindow() const { return window_; }

private:
    void chooseFile();
    FrmRecording* window();

    QWidget& scope_;
    FrmRecording* window_ = nullptr;
};
