// An icon read from its image file by the toolkit's own reader for the file's format.
// Window side.
#pragma once

#include <QIcon>
#include <QString>

// The icon of the image at `path` (a resource or a file), of the image's own size, read
// in the format its suffix names (".png"); a null icon when it can't be read so. Every
// window shown asks for its pixels, which are read once and kept: the window's icon is
// small (64 px, 16 KiB).
QIcon fileIcon(const QString& path);
