// The window tests' own main: the application object is made here, before any widget
// and never during static initialisation, then GoogleTest runs.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Qt aborts where there is no display; listing the tests must work there too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
