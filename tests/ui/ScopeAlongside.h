// The scope open beside the main window, for the window tests run once more with it:
// the main window must look and behave the same whether or not the scope follows it.
#pragma once

#include "ui/FrmMultiBuf.h"
#include "ui/FrmScope.h"

#include <QTest>

#include <memory>

// With QAL_TEST_WITH_SCOPE=1 in the environment, a scope on `window`, shown; with
// QAL_TEST_WITH_SCOPE=stopped, one whose display is stopped, its cursors shown; else none.
inline std::unique_ptr<FrmScope> scopeAlongside(FrmMultiBuf& window)
{
    const QByteArray mode = qgetenv("QAL_TEST_WITH_SCOPE");
    if (mode != "1" && mode != "stopped") return nullptr;
    auto scope = std::make_unique<FrmScope>(window);
    scope->show();
    static_cast<void>(QTest::qWaitForWindowExposed(scope.get()));
    if (mode == "stopped") {
        scope->setRunning(false);
        scope->setCursorsShown(true);
    }
    return scope;
}
