// The scope open beside the main window, for the window tests run once more with it:
// the main window must look and behave the same whether or not the scope follows it.
#pragma once

#include "ui/FrmMultiBuf.h"
#include "ui/FrmScope.h"
#include "ui/TriggerPanel.h"

#include <QTest>

#include <memory>

// With QAL_TEST_WITH_SCOPE=1 in the environment, a scope on `window`, shown; with
// QAL_TEST_WITH_SCOPE=stopped, one whose display is stopped, its cursors shown; with
// QAL_TEST_WITH_SCOPE=triggered, one triggered as --trigger 1:rising:0 sets it, in Normal
// mode; else none.
inline std::unique_ptr<FrmScope> scopeAlongside(FrmMultiBuf& window)
{
    const QByteArray mode = qgetenv("QAL_TEST_WITH_SCOPE");
    if (mode != "1" && mode != "stopped" && mode != "triggered") return nullptr;
    auto scope = std::make_unique<FrmScope>(window);
    if (mode == "triggered") scope->triggerPanel()->setTrigger(TriggerMode::Normal, 1, Slope::Rising, 0.0);
    scope->show();
    static_cast<void>(QTest::qWaitForWindowExposed(scope.get()));
    if (mode == "stopped") {
        scope->setRunning(false);
        scope->setCursorsShown(true);
    }
    return scope;
}
