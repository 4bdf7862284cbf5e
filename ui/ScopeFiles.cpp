// The formats, the dialog and the recording setup shared by Export and Record.
#include "ui/ScopeFiles.h"

#include "capture/CaptureColumns.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>

#include <algorithm>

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

std::string localPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString messageText(const std::string& message)
{
    return QString::fromStdString(message);
}

}  // namespace ScopeFiles
