// The window icon read once, by the reader of the format its file name names.
#include "ui/FileIcon.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>

QIcon fileIcon(const QString& path)
{
    // Left to guess the format, the toolkit loads every image-format plugin installed
    // (GIF, JPEG, ...) to ask each whether it reads the file before its own PNG reader
    // may; told, it reads at once.
    QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}
