// The scope's 打开…: a file dialog, then the recording window beside the scope.
#include "ui/ScopeOpenFile.h"

#include "ui/FrmRecording.h"

#include <QFileDialog>
#include <QShortcut>

ScopeOpenFile::ScopeOpenFile(QWidget* scope) : QPushButton(tr("打开…"), scope), scope_(*scope)
{
    setToolTip(tr("在另一个窗口中打开录制文件，实时画面照常 (Ctrl+O)"));
    setAccessibleName(tr("打开录制文件"));
    // The scope never takes the focus from the main window by itself.
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QPushButton::clicked, this, &ScopeOpenFile::chooseFile);
    auto* key = new QShortcut(QKeySequence::Open, scope);
    connect(key, &QShortcut::activated, this, &ScopeOpenFile::chooseFile);
}

FrmRecording* ScopeOpenFile::window()
{
    if (window_ == nullptr) {
        // Owned by the scope, closed with it; a window of its own beside it.
        window_ = new FrmRecording(&scope_);
        window_->resize(1000, 650);
        window_->move(scope_.frameGeometry().bottomLeft() + QPoint(0, 8));
    }
    return window_;
}

void ScopeOpenFile::chooseFile()
{
    const QString path = QFileDialog::getOpenFileName(&scope_, tr("打开录制文件"), QString(),
                                                      tr("录制文件 (*.csv *.sr);;所有文件 (*)"));
    if (!path.isEmpty()) openFile(path);
}

bool ScopeOpenFile::openFile(const QString& path)
{
    FrmRecording* recording = window();
    recording->show();
    recording->raise();
    return recording->open(path);
}
