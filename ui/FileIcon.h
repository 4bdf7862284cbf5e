// An icon read from its image file each time a window asks for its pixels, instead of
// being kept decoded for the life of the program. Window side.
#pragma once

#include <QIcon>
#include <QString>

// The icon of the image at `path` (a resource or a file), of the image's own size. A
// window shows it through the window system, which keeps its own copy; so the program
// holds only the file's name, not the 256 KiB of a 256 px icon's pixels.
QIcon fileIcon(const QString& path);
