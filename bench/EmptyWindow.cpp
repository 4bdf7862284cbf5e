// The yardstick of bench/startup_idle.sh: an empty Qt 6 window the size of the program's,
// built with the same compiler, flags and Qt, so the script can tell what the program
// adds to the toolkit's own start-up, memory and idle cost.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("EmptyWindow"));
    window.resize(612, 529);
    window.show();
    return application.exec();
}
