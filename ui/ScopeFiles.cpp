// The formats, the dialog and the recording setup shared by Export and Record.
#include "ui/ScopeFiles.h"

#include "capture/CaptureColumns.h"
#include "capture/OutputFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ScopeFiles {

QString filterOf(Format format)
{
    switch (format) {
    case Format::Png: return QCoreApplication::translate("ScopeFiles", "PNG 图像 (*.png)");
    case Format::Csv: return QCoreApplication::translate("ScopeFiles", "CSV 表格 (*.csv)");
    case Format::Session: return QCoreApplication::translate("ScopeFiles", "sigrok 会话 (*.sr)");
    }
    return {};
}

QString extensionOf(Format format)
{
    switch (format) {
    case Format::Png: return QStringLiteral(".png");
    case Format::Csv: return QStringLiteral(".csv");
    case Format::Session: return QStringLiteral(".sr");
    }
    return {};
}

Choice chosenFile(const QString& name, Format filtered, const std::vector<Format>& offered)
{
    for (const Format format : offered) {
        if (name.endsWith(extensionOf(format), Qt::CaseInsensitive)) return {name, format};
    }
    return {name + extensionOf(filtered), filtered};
}

void confirmReplacing(QWidget* parent, const QString& typed, Choice choice,
                      const std::function<void(const Choice&)>& proceed,
                      const std::function<void(const Choice&)>& kept)
{
    const QFileInfo info(choice.path);
    // What the recorder replaces: a file, or a link that leads to one or to nothing. A
    // FIFO or a device is written as it is.
    const bool replaceable = info.isFile() || (info.isSymLink() && !info.exists());
    if (choice.path == typed || !replaceable) {
        // The name the dialog checked; or nothing there now, and nothing made meanwhile
        // is replaced either.
        choice.existing = choice.path == typed ? ExistingFile::Replace : ExistingFile::Refuse;
        proceed(choice);
        return;
    }
    auto* question = new QMessageBox(
        QMessageBox::Question, parent->windowTitle(),
        QCoreApplication::translate("ScopeFiles", "%1 已存在。要替换它吗？").arg(info.fileName()),
        QMessageBox::Yes | QMessageBox::No, parent);
    question->setObjectName(QStringLiteral("replaceQuestion"));
    question->setDefaultButton(QMessageBox::No);
    question->setWindowModality(Qt::WindowModal);
    question->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(question, &QMessageBox::finished, parent, [choice, proceed, kept](int answer) mutable {
        if (answer == QMessageBox::Yes) {
            choice.existing = ExistingFile::Replace;
            proceed(choice);
        } else {
            kept(choice);
        }
    });
    question->open();
}

QFileDialog* saveDialog(QWidget* parent, const QString& objectName, const QString& title,
                        const std::vector<Format>& offered)
{
    auto* dialog = new QFileDialog(parent, title);
    dialog->setObjectName(objectName);
    dialog->setAccessibleName(title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const Format format : offered) filters << filterOf(format);
    dialog->setNameFilters(filters);
    // Window-modal: the scope's own controls wait, the main window and acquisition don't.
    dialog->setWindowModality(Qt::WindowModal);
    return dialog;
}

Format chosenFilter(const QFileDialog& dialog, const std::vector<Format>& offered)
{
    const QString filter = dialog.selectedNameFilter();
    const auto found = std::find_if(offered.begin(), offered.end(),
                                    [&](Format format) { return filterOf(format) == filter; });
    return found != offered.end() ? *found : offered.front();
}

RecordingSetup recordingSetup(const QString& path, Format format, const std::vector<int32_t>& channels,
                              const DllDef::WindowState& window, int32_t scansPerSecond)
{
    RecordingSetup setup;
    setup.path = localPath(path);
    setup.format = format == Format::Session ? CaptureFormat::Session : CaptureFormat::Csv;
    // The window's names, as the recorder's --window-names gives them, and its volts.
    setup.columns = captureColumns(channels, true);
    setup.values = codeValues(window, false);
    setup.scansPerSecond = scansPerSecond;
    setup.firstScan = 0;
    return setup;
}

FifoReader::FifoReader(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISFIFO(status.st_mode)) return;
    fd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    missing_ = fd_ < 0 && errno == ENXIO;
}

FifoReader::~FifoReader()
{
    if (fd_ >= 0) ::close(fd_);
}

std::string localPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString messageText(const std::string& message)
{
    return QString::fromStdString(message);
}

std::optional<QString> savePicture(const QImage& picture, const QString& path, ExistingFile existing,
                                   const std::function<bool()>& stopRequested)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG")) return QCoreApplication::translate("ScopeFiles", "无法生成图像");
    try {
        OutputFile file(localPath(path), stopRequested, existing);
        try {
            file.write(bytes.constData(), static_cast<size_t>(bytes.size()));
            file.finish();
        } catch (const WriteError&) {
            // A picture cut short is no picture: only the NAME.part made here goes.
            file.discard();
            throw;
        }
    } catch (const WriteError& error) {
        return QCoreApplication::translate("ScopeFiles", "导出失败：") + messageText(error.what());
    }
    return std::nullopt;
}

}  // namespace ScopeFiles
