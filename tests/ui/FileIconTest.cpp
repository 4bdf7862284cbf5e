// The window icon read from its file: the image's own size, its very pixels, scaled
// for a smaller request, nothing for a file that can't be read, and no image plugin loaded.
#include "ui/FileIcon.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <link.h>

#include <string>

namespace {

class FileIconTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QImage image(256, 256, QImage::Format_ARGB32);
        image.fill(QColor(10, 120, 200, 255));
        image.setPixelColor(3, 5, QColor(250, 0, 0));  // one pixel of its own
        path = folder.filePath(QStringLiteral("icon.png"));
        ASSERT_TRUE(image.save(path));
        original = image;
    }

    QTemporaryDir folder;
    QString path;
    QImage original;
};

TEST_F(FileIconTest, OffersTheImagesOwnSizeAndItsPixels)
{
    const QIcon icon = fileIcon(path);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(256, 256)});
    const QImage shown = icon.pixmap(QSize(256, 256)).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown, original);
    // Asked again, as each new window asks, it gives the same pixels.
    EXPECT_EQ(icon.pixmap(QSize(256, 256)).toImage().convertToFormat(QImage::Format_ARGB32), original);
}

struct ScaledCase {
    const char* name;
    QSize asked;
    QSize given;
};

void PrintTo(const ScaledCase& c, std::ostream* out) { *out << c.name; }

class FileIconScaledTest : public FileIconTest, public ::testing::WithParamInterface<ScaledCase> {};

TEST_P(FileIconScaledTest, ScalesToASmallerRequest)
{
    const ScaledCase& c = GetParam();
    const QIcon icon = fileIcon(path);
    EXPECT_EQ(icon.actualSize(c.asked), c.given);
    EXPECT_EQ(icon.pixmap(c.asked).size(), c.given);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileIconScaledTest,
                         ::testing::Values(ScaledCase{"Same", QSize(256, 256), QSize(256, 256)},
                                           ScaledCase{"Smaller", QSize(32, 32), QSize(32, 32)},
                                           ScaledCase{"Wide", QSize(64, 16), QSize(16, 16)}),
                         [](const auto& info) { return std::string(info.param.name); });

// The image-format plugins (GIF, JPEG, ...) mapped into the process now.
QStringList loadedImagePlugins()
{
    QStringList plugins;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* list) {
            const QString name = QString::fromLocal8Bit(info->dlpi_name);
            if (name.contains(QLatin1String("/imageformats/"))) static_cast<QStringList*>(list)->append(name);
            return 0;
        },
        &plugins);
    return plugins;
}

// Each window shown asks for the icon's pixels: the window's PNG must be read by the
// toolkit's own reader, without loading every image plugin installed to ask whether it
// reads the file. The program's own icon, as writing an image would load the plugins.
TEST(FileIconPluginsTest, ReadsTheWindowsPngWithoutLoadingTheImagePlugins)
{
    ASSERT_EQ(loadedImagePlugins(), QStringList());
    const QIcon icon = fileIcon(QStringLiteral(QAL_WINDOW_ICON));
    ASSERT_FALSE(icon.isNull());
    EXPECT_FALSE(icon.pixmap(icon.availableSizes().value(0)).isNull());
    EXPECT_EQ(loadedImagePlugins(), QStringList());
}

TEST_F(FileIconTest, AFileThatCantBeReadGivesNoIcon)
{
    const QIcon icon = fileIcon(folder.filePath(QStringLiteral("missing.png")));
    EXPECT_TRUE(icon.isNull());
    EXPECT_TRUE(icon.pixmap(QSize(32, 32)).isNull());
}

}  // namespace
