// The main window: every control of the design at its place, and thin handlers that
// read controls, call the acquisition and digital I/O logic, and write captions.
#pragma once

#include "driver/CardDriver.h"
#include "driver/DllDef.h"

#include <QWidget>

class FrmMultiBuf : public QWidget {
    Q_OBJECT
public:
    FrmMultiBuf(DllDef::ModuleState& module, CardDriver& card, QWidget* parent = nullptr);

private:
    DllDef::ModuleState& module_;
    CardDriver& card_;
    DllDef::WindowState state_;
};
