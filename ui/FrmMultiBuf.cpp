// Placeholder window until the design's controls are placed.
#include "ui/FrmMultiBuf.h"

FrmMultiBuf::FrmMultiBuf(DllDef::ModuleState& module, CardDriver& card, QWidget* parent)
    : QWidget(parent), module_(module), card_(card)
{
    setWindowTitle(QStringLiteral("QAL4410测试及编程源程序"));
}
