// The yardstick of bench/startup_idle.sh: a bare Qt 6 window the size of the program's,
// made of the same kinds of control showing the main window's Chinese captions in the
// same fonts, built with the same compiler, flags and Qt, with no logic and no card.
// What the program needs beyond it is what its own code, state, card library and
// translations add to the toolkit's start-up, memory and idle cost: the fonts, the text
// shaping and the widgets both windows must load are in the floor.
#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("EmptyWindow"));
    window.setFixedSize(612, 529);
    QFont font(QStringLiteral("WenQuanYi Micro Hei Mono"));
    font.setPointSizeF(9);
    window.setFont(font);

    const char* const captions[] = {
        "通道1:", "通道2:", "通道3:", "通道4:", "接收数据块数:", "缓冲区指针:", "开关量输入:",
        "位:", "开关量输入0：", "开关量输入1：", "通道组（0 或1）：", "开关量输出值(hex)：",
        "开关量输出值(0 /1)：", "(双击改变)", "通道组数(1-16)：", "信息显示(平均值):",
        "板卡信息:", "卡名: 12 34 类型: 2  速度: 100K  精度: 12位"};
    int top = 8;
    for (const char* caption : captions) {
        auto* label = new QLabel(QString::fromUtf8(caption), &window);
        label->move(8, top);
        top += 20;
    }
    // lblDI's Song face at its size.
    QFont::insertSubstitutions(QStringLiteral("宋体"),
                               {QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN")});
    QFont songFont(QStringLiteral("宋体"));
    songFont.setPointSizeF(21.75);
    auto* hex = new QLabel(QStringLiteral("00"), &window);
    hex->setFont(songFont);
    hex->move(300, 8);
    int left = 300;
    for (const char* caption : {"开始采集", "停止采集", "退出"}) {
        auto* button = new QPushButton(QString::fromUtf8(caption), &window);
        button->setGeometry(left, 492, 62, 30);
        left += 75;
    }
    // The frames' and the check box's captions, as frames and a check box show them.
    top = 8;
    for (const char* caption : {"开关量输入", "开关量输出--按字节输出模式", "开关量输出--按位输出模式"}) {
        auto* frame = new QGroupBox(QString::fromUtf8(caption), &window);
        frame->setGeometry(400, top + 60, 200, 80);
        top += 90;
    }
    auto* check = new QCheckBox(QStringLiteral("Information显示更新"), &window);
    check->setGeometry(440, 464, 153, 17);
    check->setChecked(true);
    // The four text boxes, the information box with both scroll bars, and the up-down
    // control's two arrows.
    for (int box = 0; box < 4; ++box) {
        auto* edit = new QLineEdit(QStringLiteral("0"), &window);
        edit->setGeometry(136, 300 + 25 * box, 34, 20);
    }
    auto* info = new QPlainTextEdit(&window);
    info->setGeometry(416, 26, 189, 439);
    info->setLineWrapMode(QPlainTextEdit::NoWrap);
    info->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    info->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    info->setPlainText(QStringLiteral("Info"));
    for (const Qt::ArrowType arrow : {Qt::UpArrow, Qt::DownArrow}) {
        auto* button = new QToolButton(&window);
        button->setArrowType(arrow);
        button->setGeometry(183, arrow == Qt::UpArrow ? 432 : 442, 16, 10);
    }
    window.show();
    return application.exec();
}
