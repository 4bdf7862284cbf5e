// The window tests' own main: the application object is made here, before any widget
// and never during static initialisation, then GoogleTest runs.
#include "simcard/ReplayFiles.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Qt aborts where there is no display; listing the tests must work there too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The summaries of the recordings the tests open go to a folder of their own, gone
    // at the end, never to the home folder of whoever runs the tests.
    const ScratchFolder cache;
    setenv("XDG_CACHE_HOME", cache.file("").c_str(), 1);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
