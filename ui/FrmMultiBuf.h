// The main window: every control of the design at its place, and thin handlers that
// read controls, call the acquisition and digital I/O logic, and write captions.
// The window side of the program; the card is reached only through the logic.
#pragma once

#include "driver/CardDriver.h"
#include "driver/DllDef.h"

#include <QWidget>

#include <array>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class UpDownControl;
struct OutputOutcome;

// Every control carries its design name as its object name, so it can be found by
// name (findChild). The members of the indexed groups are named "<group>_<index>":
// "Label1_0" to "Label1_13" and "lblAD_0" to "lblAD_3".
class FrmMultiBuf : public QWidget {
    Q_OBJECT
public:
    // Creates every control in its starting state and runs the load handler, so the
    // card line is in place before the window is first shown. `module` and `card`
    // must outlive the window.
    FrmMultiBuf(DllDef::ModuleState& module, CardDriver& card, QWidget* parent = nullptr);

    // Shows which driver library answers, as the tooltip of the card line.
    void setDriverLibraryPath(const QString& path);

    // The window-level acquisition state, for inspection.
    const DllDef::WindowState& windowState() const { return state_; }
    // The module state the window drives, for views that read the ring beside it.
    const DllDef::ModuleState& moduleState() const { return module_; }

signals:
    // A tick took blocks from the card and every caption shows them.
    void blocksTaken();
    // cmdStart's handler has run: a start that the card took has sized the ring anew.
    void acquisitionStarted();

protected:
    // The window's unload: by its close box or at the request of cmdExit.
    void closeEvent(QCloseEvent* event) override;
    // Double-clicks in txtDOValue.
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    // One handler per event of the design, named after its control and event.
    void Form_Load();
    void Form_Unload();
    void cmdStart_Click();
    void cmdStop_Click();
    void cmdExit_Click();
    void TimerAD_Timer();
    void cmdSWO_Click();
    void cmdDOOutput_Click();
    void txtDOChn_Change();
    void txtDOValue_DblClick();
    void UpDownBitNum_Change();

private:
    void createControls();
    void setUpTabOrder();
    void connectHandlers();
    // Names for assistive tools, and each caption tied to the box it stands for.
    void nameControlsForAssistiveTools();

    // The last stage of a tick that read a block: the averages list, when chkDisp is ticked.
    void ShowSampleInfo();
    // The sentence naming the box that holds a value the output panel can't send.
    std::string rangeErrorText(const OutputOutcome& outcome) const;
    // Tells the user which box holds a value the output panel can't send.
    void showRangeError(const std::string& message);

    DllDef::ModuleState& module_;
    CardDriver& card_;
    DllDef::WindowState state_;

    // Controls on the window itself.
    std::array<QLabel*, 14> Label1{};  // static captions; no handler touches them
    std::array<QLabel*, 4> lblAD{};    // voltages of channels 0 to 3; fixed size
    QLabel* Label4 = nullptr;
    QLabel* lblBlock = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* lblptr = nullptr;
    QLabel* lblDI = nullptr;
    QGroupBox* Frame2 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame3 = nullptr;
    QPlainTextEdit* txtInfo = nullptr;
    QCheckBox* chkDisp = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* lblCardInfo = nullptr;
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdStop = nullptr;
    QPushButton* cmdExit = nullptr;
    QTimer* TimerAD = nullptr;

    // Inside Frame2, the digital inputs.
    QLabel* lblBit = nullptr;
    QLabel* lblDI_0 = nullptr;
    QLabel* lblDI_1 = nullptr;

    // Inside Frame1, byte output.
    QLineEdit* txtswChn = nullptr;
    QLineEdit* txtSWO_0 = nullptr;
    QPushButton* cmdSWO = nullptr;

    // Inside Frame3, bit output.
    QLineEdit* txtDOValue = nullptr;
    QLineEdit* txtDOChn = nullptr;
    UpDownControl* UpDownBitNum = nullptr;
    QPushButton* cmdDOOutput = nullptr;

    QMessageBox* rangeErrorBox_ = nullptr;
};
