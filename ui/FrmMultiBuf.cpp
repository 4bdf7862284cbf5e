// The main window: places the controls of the design and applies, in order, the texts
// the acquisition and digital I/O logic return. It works nothing out itself.
#include "ui/FrmMultiBuf.h"

#include "acquisition/BlockPolling.h"
#include "acquisition/CardIdentification.h"
#include "acquisition/SampleInfo.h"
#include "acquisition/StartStop.h"
#include "dio/DigitalOutput.h"
#include "ui/UpDownControl.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <limits>

namespace {

// The design measures in twips, 1/1440 inch; at 96 dots per inch 15 twips make one
// device-independent pixel. Each measure is rounded to the nearest pixel.
constexpr int pixels(int twips)
{
    return (twips + 7) / 15;
}

QRect designRect(int left, int top, int width, int height)
{
    return {pixels(left), pixels(top), pixels(width), pixels(height)};
}

// The font of every control but lblDI. The labels of the design are 12 to 13 pixels
// high, one line of a 9-point font: WenQuanYi Micro Hei at 9 points draws the Chinese
// captions, and its digits sit whole inside the fixed 12-pixel lblAD labels. Its Mono
// face gives every Latin letter, digit and space one width, as SimSun does: the bit
// columns of lblDI_0 and lblDI_1 then stand under the digits of lblBit, and the
// averages list lines up, both being built of spaces.
QFont defaultFont()
{
    QFont font(QStringLiteral("WenQuanYi Micro Hei Mono"));
    font.setPointSizeF(9);
    return font;
}

// lblDI's own font: "宋体" (SimSun) 21.75 points, normal weight. Where SimSun is not
// installed a Song/Ming face of the same style stands in. The design's character set
// 134 (GB2312) has no counterpart here: glyphs are chosen by Unicode.
QFont inputHexFont()
{
    QFont::insertSubstitutions(QStringLiteral("宋体"),
                               {QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN")});
    QFont font(QStringLiteral("宋体"));
    font.setPointSizeF(21.75);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

// A label that fits its text: sized to it whenever the text changes, keeping its
// top-left corner, so that it grows and shrinks to the right.
void fitCaption(QLabel* label, const QString& text)
{
    label->setText(text);
    label->adjustSize();
}

void fitCaption(QLabel* label, const std::string& text)
{
    fitCaption(label, QString::fromStdString(text));
}

// Writes a text box only when the text differs: writing the text it already holds
// must report no change, as the bit-number box's change handler relies on.
void setBoxText(QLineEdit* box, const std::string& text)
{
    const QString newText = QString::fromStdString(text);
    if (box->text() != newText) box->setText(newText);
}

template <typename Control>
Control* placed(Control* control, const QString& name, const QRect& design)
{
    control->setObjectName(name);
    control->setGeometry(design);
    return control;
}

QLabel* fittingLabel(QWidget* parent, const QString& name, const QRect& design,
                     const QString& text)
{
    auto* label = placed(new QLabel(parent), name, design);
    // Captions are shown as they are, never read as markup.
    label->setTextFormat(Qt::PlainText);
    fitCaption(label, text);
    return label;
}

QLineEdit* textBox(QWidget* parent, const QString& name, const QRect& design, const QString& text)
{
    auto* box = placed(new QLineEdit(text, parent), name, design);
    // The boxes have no length limit of their own: the toolkit's longest text, not
    // QLineEdit's default of 32767 characters, which would cut a long paste short.
    box->setMaxLength(std::numeric_limits<int>::max());
    return box;
}

QPushButton* commandButton(QWidget* parent, const QString& name, const QRect& design,
                           const QString& caption)
{
    auto* button = placed(new QPushButton(caption, parent), name, design);
    // No button is a default button: Enter in a text box presses nothing.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QGroupBox* frame(QWidget* parent, const QString& name, const QRect& design, const QString& caption)
{
    return placed(new QGroupBox(caption, parent), name, design);
}

// The window as assistive tools see it: a window, which a screen reader announces by
// its caption, where a plain top-level widget would pass for a filler.
QAccessibleInterface* accessibleWindow(const QString& className, QObject* object)
{
    if (className == QLatin1String("FrmMultiBuf") && object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    }
    return nullptr;
}

}  // namespace

FrmMultiBuf::FrmMultiBuf(DllDef::ModuleState& module, CardDriver& card, QWidget* parent)
    : QWidget(parent), module_(module), card_(card)
{
    setWindowTitle(tr("QAL4410测试及编程源程序"));
    setFont(defaultFont());
    // Nothing in the window follows a change of its size, so the size is fixed.
    setFixedSize(pixels(9180), pixels(7935));

    createControls();
    setUpTabOrder();
    connectHandlers();
    nameControlsForAssistiveTools();
    Form_Load();
}

void FrmMultiBuf::createControls()
{
    // The static captions of Label1 that sit on the window itself.
    Label1[0] = fittingLabel(this, QStringLiteral("Label1_0"), designRect(384, 192, 552, 180),
                             tr("通道1:"));
    Label1[1] = fittingLabel(this, QStringLiteral("Label1_1"), designRect(384, 456, 552, 180),
                             tr("通道2:"));
    Label1[2] = fittingLabel(this, QStringLiteral("Label1_2"), designRect(360, 744, 552, 180),
                             tr("通道3:"));
    Label1[3] = fittingLabel(this, QStringLiteral("Label1_3"), designRect(336, 1032, 552, 180),
                             tr("通道4:"));

    // The voltages keep their size whatever they show, on their own background colour.
    const std::array<QRect, 4> voltageRects{designRect(1245, 165, 930, 180),
                                            designRect(1230, 480, 930, 180),
                                            designRect(1245, 795, 870, 180),
                                            designRect(1245, 1050, 900, 180)};
    for (int i = 0; i < 4; ++i) {
        auto* label = placed(new QLabel(QStringLiteral("0.000"), this),
                             QStringLiteral("lblAD_%1").arg(i), voltageRects[i]);
        label->setTextFormat(Qt::PlainText);
        label->setAutoFillBackground(true);
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, QColor(255, 192, 128));
        label->setPalette(palette);
        lblAD[i] = label;
    }

    Label4 = fittingLabel(this, QStringLiteral("Label4"), designRect(72, 1416, 1176, 180),
                          tr("接收数据块数:"));
    lblBlock = fittingLabel(this, QStringLiteral("lblBlock"), designRect(1350, 1410, 570, 180),
                            QStringLiteral("Label2"));
    Label5 = fittingLabel(this, QStringLiteral("Label5"), designRect(150, 1680, 990, 180),
                          tr("缓冲区指针:"));
    lblptr = fittingLabel(this, QStringLiteral("lblptr"), designRect(1320, 1680, 570, 180),
                          QStringLiteral("Label3"));
    Label1[12] = fittingLabel(this, QStringLiteral("Label1_12"), designRect(120, 2070, 990, 180),
                              tr("开关量输入:"));
    lblDI = placed(new QLabel(this), QStringLiteral("lblDI"), designRect(2190, 1920, 450, 435));
    lblDI->setTextFormat(Qt::PlainText);
    lblDI->setFont(inputHexFont());
    fitCaption(lblDI, QStringLiteral("00"));

    // The digital inputs: both groups in hex above, bit by bit inside the frame.
    Frame2 = frame(this, QStringLiteral("Frame2"), designRect(120, 2430, 6105, 1845),
                   tr("开关量输入"));
    Label1[4] = fittingLabel(Frame2, QStringLiteral("Label1_4"), designRect(168, 336, 180, 192),
                             tr("位:"));
    lblBit = fittingLabel(Frame2, QStringLiteral("lblBit"), designRect(930, 300, 180, 195),
                          QStringLiteral("Bit"));
    Label1[6] = fittingLabel(Frame2, QStringLiteral("Label1_6"), designRect(168, 696, 948, 192),
                             tr("开关量输入0："));
    lblDI_0 = fittingLabel(Frame2, QStringLiteral("lblDI_0"), designRect(1320, 690, 240, 195),
                           QStringLiteral("DI0"));
    Label1[7] = fittingLabel(Frame2, QStringLiteral("Label1_7"), designRect(144, 1056, 948, 192),
                             tr("开关量输入1："));
    lblDI_1 = fittingLabel(Frame2, QStringLiteral("lblDI_1"), designRect(1320, 1050, 240, 195),
                           QStringLiteral("DI1"));

    // Byte output: a group and a hex byte.
    Frame1 = frame(this, QStringLiteral("Frame1"), designRect(120, 4365, 4140, 1335),
                   tr("开关量输出--按字节输出模式"));
    Label1[9] = fittingLabel(Frame1, QStringLiteral("Label1_9"), designRect(195, 330, 1545, 180),
                             tr("通道组（0 或1）："));
    txtswChn = textBox(Frame1, QStringLiteral("txtswChn"), designRect(2040, 270, 516, 300),
                       QStringLiteral("0"));
    Label1[8] = fittingLabel(Frame1, QStringLiteral("Label1_8"), designRect(45, 750, 1740, 180),
                             tr("开关量输出值(hex)："));
    txtSWO_0 = textBox(Frame1, QStringLiteral("txtSWO_0"), designRect(2064, 675, 516, 288),
                       QStringLiteral("00"));
    cmdSWO = commandButton(Frame1, QStringLiteral("cmdSWO"), designRect(2700, 450, 768, 336),
                           tr("输出"));

    // Bit output: a bit value and a bit number stepped by the up-down control.
    Frame3 = frame(this, QStringLiteral("Frame3"), designRect(180, 5805, 4095, 1335),
                   tr("开关量输出--按位输出模式"));
    Label1[11] = fittingLabel(Frame3, QStringLiteral("Label1_11"), designRect(90, 360, 1800, 180),
                              tr("开关量输出值(0 /1)："));
    txtDOValue = textBox(Frame3, QStringLiteral("txtDOValue"), designRect(2040, 270, 516, 300),
                         QStringLiteral("0"));
    Label1[13] = fittingLabel(Frame3, QStringLiteral("Label1_13"), designRect(2655, 270, 900, 180),
                              tr("(双击改变)"));
    Label1[10] = fittingLabel(Frame3, QStringLiteral("Label1_10"), designRect(90, 765, 1440, 180),
                              tr("通道组数(1-16)："));
    txtDOChn = textBox(Frame3, QStringLiteral("txtDOChn"), designRect(2064, 675, 516, 288),
                       QStringLiteral("1"));
    // Not tied to txtDOChn by the toolkit: the handlers keep the two in step.
    UpDownBitNum = placed(new UpDownControl(Frame3), QStringLiteral("UpDownBitNum"),
                          designRect(2565, 675, 240, 285));
    UpDownBitNum->setRange(1, 16);
    UpDownBitNum->setIncrement(1);
    UpDownBitNum->setValue(1);
    cmdDOOutput = commandButton(Frame3, QStringLiteral("cmdDOOutput"),
                                designRect(3015, 585, 768, 510), tr("输出"));

    // The averages list.
    Label1[5] = fittingLabel(this, QStringLiteral("Label1_5"), designRect(6210, 180, 1530, 180),
                             tr("信息显示(平均值):"));
    txtInfo = placed(new QPlainTextEdit(this), QStringLiteral("txtInfo"),
                     designRect(6240, 390, 2835, 6585));
    txtInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control, as in every other box of the window.
    txtInfo->setTabChangesFocus(true);
    txtInfo->setPlainText(QStringLiteral("Info"));
    chkDisp = placed(new QCheckBox(tr("Information显示更新"), this),
                     QStringLiteral("chkDisp"), designRect(6600, 6960, 2295, 255));
    chkDisp->setChecked(true);

    Label2 = fittingLabel(this, QStringLiteral("Label2"), designRect(135, 7155, 810, 180),
                          tr("板卡信息:"));
    lblCardInfo = fittingLabel(this, QStringLiteral("lblCardInfo"),
                               designRect(1125, 7200, 990, 180), QStringLiteral("lblCardInfo"));

    cmdStart = commandButton(this, QStringLiteral("cmdStart"), designRect(5805, 7380, 936, 444),
                             tr("开始采集"));
    cmdStop = commandButton(this, QStringLiteral("cmdStop"), designRect(6930, 7380, 936, 444),
                            tr("停止采集"));
    cmdExit = commandButton(this, QStringLiteral("cmdExit"), designRect(8055, 7380, 936, 444),
                            tr("退出"));

    // The poll timer is on from the moment the window exists, before any start, and
    // nothing switches it off while the window is open.
    TimerAD = new QTimer(this);
    TimerAD->setObjectName(QStringLiteral("TimerAD"));
    TimerAD->setInterval(200);
    TimerAD->start();
}

void FrmMultiBuf::setUpTabOrder()
{
    // Labels, frames and the up-down control take no focus; these are the controls
    // that do, in the order the tab key visits them.
    const std::array<QWidget*, 11> order{cmdExit,  cmdStart, cmdSWO,  txtSWO_0,
                                         cmdStop,  txtswChn, txtInfo, chkDisp,
                                         txtDOValue, txtDOChn, cmdDOOutput};
    for (size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
    // The first of them holds the focus when the window is shown.
    cmdExit->setFocus();
}

void FrmMultiBuf::connectHandlers()
{
    connect(cmdStart, &QPushButton::clicked, this, &FrmMultiBuf::cmdStart_Click);
    connect(cmdStop, &QPushButton::clicked, this, &FrmMultiBuf::cmdStop_Click);
    connect(cmdExit, &QPushButton::clicked, this, &FrmMultiBuf::cmdExit_Click);
    connect(TimerAD, &QTimer::timeout, this, &FrmMultiBuf::TimerAD_Timer);
    connect(cmdSWO, &QPushButton::clicked, this, &FrmMultiBuf::cmdSWO_Click);
    connect(cmdDOOutput, &QPushButton::clicked, this, &FrmMultiBuf::cmdDOOutput_Click);
    // textChanged reports typing and the handlers' own writes alike.
    connect(txtDOChn, &QLineEdit::textChanged, this, &FrmMultiBuf::txtDOChn_Change);
    connect(UpDownBitNum, &UpDownControl::changed, this, &FrmMultiBuf::UpDownBitNum_Change);
    txtDOValue->installEventFilter(this);
}

void FrmMultiBuf::nameControlsForAssistiveTools()
{
    static const bool windowInstalled = [] {
        QAccessible::installFactory(accessibleWindow);
        return true;
    }();
    static_cast<void>(windowInstalled);

    // A box inside a frame would otherwise be named after the frame's title, so two
    // boxes would share one name. Each is named after its caption without the colon,
    // and the caption becomes its buddy: tools then report which label it carries.
    // Labels keep their own caption as their name, which is what a reader speaks.
    const auto name = [](QLabel* caption, QWidget* box, const QString& spokenName) {
        caption->setBuddy(box);
        box->setAccessibleName(spokenName);
    };
    name(Label1[9], txtswChn, tr("通道组（0 或1）"));
    name(Label1[8], txtSWO_0, tr("开关量输出值(hex)"));
    name(Label1[11], txtDOValue, tr("开关量输出值(0 /1)"));
    name(Label1[10], txtDOChn, tr("通道组数(1-16)"));
    name(Label1[5], txtInfo, tr("信息显示(平均值)"));
    // The hint beside the bit-value box, said with the box itself.
    txtDOValue->setAccessibleDescription(tr("双击改变"));
    // The up-down holds the same bit number as its box.
    UpDownBitNum->setAccessibleName(tr("通道组数(1-16)"));
}

// ---- Acquisition ----

void FrmMultiBuf::Form_Load()
{
    // The words around the card's numbers, in the window's language.
    CardLineWords words;
    words.name = tr("卡名:").toStdString();
    words.type = tr(" 类型:").toStdString();
    words.speed = tr("  速度:").toStdString();
    words.resolution = tr("K  精度:").toStdString();
    words.bits = tr("位").toStdString();
    fitCaption(lblCardInfo, identifyCard(module_, state_, card_, words));
}

void FrmMultiBuf::setDriverLibraryPath(const QString& path)
{
    lblCardInfo->setToolTip(path);
}

void FrmMultiBuf::Form_Unload()
{
    stopAcquisition(card_);
}

void FrmMultiBuf::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    // An unloaded window takes its timer with it. This one stays in memory until the
    // program has ended, and must not go on polling the stopped card meanwhile.
    TimerAD->stop();
    // A warning still up goes with the window it belongs to.
    if (rangeErrorBox_ != nullptr) rangeErrorBox_->close();
    event->accept();
}

void FrmMultiBuf::cmdStart_Click()
{
    const StartOutcome outcome = startAcquisition(module_, card_);
    if (outcome.blockCaption) fitCaption(lblBlock, *outcome.blockCaption);
    // The timer runs from creation on; start() on a running timer would only restart its period.
    if (outcome.switchTimerOn && !TimerAD->isActive()) TimerAD->start();
    emit acquisitionStarted();
}

void FrmMultiBuf::cmdStop_Click()
{
    stopAcquisition(card_);
}

void FrmMultiBuf::cmdExit_Click()
{
    stopAcquisition(card_);
    close();  // raises the unload, which stops the card once more
}

void FrmMultiBuf::TimerAD_Timer()
{
    const TickTexts texts = pollTick(module_, state_, card_);
    if (!texts.blocksAnnounced) return;

    fitCaption(lblBlock, texts.blockCaption);
    fitCaption(lblptr, texts.ptrCaption);
    if (texts.voltageCaptions) {
        for (size_t i = 0; i < lblAD.size(); ++i) {
            lblAD[i]->setText(QString::fromStdString((*texts.voltageCaptions)[i]));
        }
    }
    if (texts.inputCaptions) {
        fitCaption(lblDI, texts.inputCaptions->lblDI);
        fitCaption(lblDI_0, texts.inputCaptions->lblDI_0);
        fitCaption(lblBit, texts.inputCaptions->lblBit);
        fitCaption(lblDI_1, texts.inputCaptions->lblDI_1);
    }
    // The averages list comes from the block the voltages came from; with none read,
    // the zero-filled tables are no data and the list keeps what it shows.
    if (texts.voltageCaptions) ShowSampleInfo();
    emit blocksTaken();
}

void FrmMultiBuf::ShowSampleInfo()
{
    // The check box's value is 0 when clear, 1 when ticked and 2 when greyed; any
    // value but 0 counts as ticked.
    if (chkDisp->checkState() == Qt::Unchecked) return;

    // Every line of the text ends in CR LF; the text box breaks lines at LF alone and
    // would show each CR as a stray character.
    QString text = QString::fromStdString(sampleInfoText(module_, state_));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    txtInfo->setPlainText(text);
}

// ---- Digital output ----

void FrmMultiBuf::cmdSWO_Click()
{
    const OutputOutcome outcome =
        byteOutput(state_, card_, txtswChn->text().toStdString(), txtSWO_0->text().toStdString());
    if (outcome.rangeError) showRangeError(rangeErrorText(outcome));
}

void FrmMultiBuf::cmdDOOutput_Click()
{
    const OutputOutcome outcome =
        bitOutput(card_, txtDOValue->text().toStdString(), txtDOChn->text().toStdString());
    if (outcome.txtDOValue) setBoxText(txtDOValue, *outcome.txtDOValue);
    if (outcome.rangeError) showRangeError(rangeErrorText(outcome));
}

void FrmMultiBuf::txtDOChn_Change()
{
    // The rewrite below changes the box once more and brings this handler back, which
    // finds the leading-space decimal of a number from 1 to 16 already in step and
    // writes nothing: the chain ends there with no guard.
    const BitNumberEdit edit = bitNumberEdit(txtDOChn->text().toStdString());
    UpDownBitNum->setValue(edit.upDownValue);
    setBoxText(txtDOChn, edit.txtDOChn);
}

void FrmMultiBuf::txtDOValue_DblClick()
{
    setBoxText(txtDOValue, bitValueToggle(txtDOValue->text().toStdString()));
}

void FrmMultiBuf::UpDownBitNum_Change()
{
    // When this changes the text, txtDOChn_Change runs on it and finds it in step.
    setBoxText(txtDOChn, upDownFollow(UpDownBitNum->value()));
}

bool FrmMultiBuf::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtDOValue && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        txtDOValue_DblClick();
    }
    return QWidget::eventFilter(watched, event);
}

std::string FrmMultiBuf::rangeErrorText(const OutputOutcome& outcome) const
{
    // The box named as its label names it, in the window's language.
    const auto* box = findChild<QWidget*>(QString::fromStdString(*outcome.refusedBox));
    return tr("“%1”中的数值超出范围，未输出。").arg(box->accessibleName()).toStdString();
}

void FrmMultiBuf::showRangeError(const std::string& message)
{
    // Shown without modality and at once: the poll ticks go on while it waits for the
    // user, and the close box and every button of the window still answer. One box
    // serves every message.
    if (rangeErrorBox_ == nullptr) {
        rangeErrorBox_ = new QMessageBox(QMessageBox::Warning, windowTitle(), QString(),
                                         QMessageBox::Ok, this);
        rangeErrorBox_->setObjectName(QStringLiteral("rangeErrorBox"));
        rangeErrorBox_->setWindowModality(Qt::NonModal);
    }
    rangeErrorBox_->setText(QString::fromStdString(message));
    rangeErrorBox_->show();
    rangeErrorBox_->raise();
}
