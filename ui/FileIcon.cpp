// The icon engine that decodes its image on every request and keeps nothing but its path.
#include "ui/FileIcon.h"

#include <QFileInfo>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

namespace {

// A reader of the image in the format its file name's suffix names. Left to guess, the
// toolkit loads every image-format plugin installed (GIF, JPEG, ...) to ask each whether
// it reads the file before its own PNG reader may; told, it reads at once.
void readByName(QImageReader& reader, const QString& path)
{
    reader.setFormat(QFileInfo(path).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
}

class FileIconEngine final : public QIconEngine {
public:
    FileIconEngine(QString path, QSize size) : path_(std::move(path)), size_(size) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        // Read past QPixmap's loading by name, which would keep the pixels in QPixmapCache.
        QImageReader reader(path_);
        readByName(reader, path_);
        const QPixmap image = QPixmap::fromImage(reader.read());
        if (image.isNull() || image.size() == size) return image;
        return image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        return size_.scaled(size_.boundedTo(size), Qt::KeepAspectRatio);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {size_}; }

    bool isNull() override { return size_.isEmpty(); }

    QIconEngine* clone() const override { return new FileIconEngine(path_, size_); }

    QString key() const override { return QStringLiteral("FileIconEngine"); }

private:
    QString path_;
    QSize size_;  // the image's, read from its header only
};

}  // namespace

QIcon fileIcon(const QString& path)
{
    QImageReader reader(path);
    readByName(reader, path);
    return QIcon(new FileIconEngine(path, reader.size()));
}
