// The trigger panel: a column of captioned controls, each named for assistive tools and
// reached by Tab, T to reach the mode and R to re-arm from anywhere in the window.
#include "ui/TriggerPanel.h"

#include "acquisition/ChannelValues.h"
#include "ui/ScopePlot.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The modes in the order the box lists them.
constexpr TriggerMode modes[] = {TriggerMode::Off, TriggerMode::Auto, TriggerMode::Normal,
                                 TriggerMode::Single};
constexpr Slope slopes[] = {Slope::Rising, Slope::Falling, Slope::Either};

// The model's trigger lines, which it writes in the design's words, listed here for the
// translations: the panel shows each in the window's language.
[[maybe_unused]] constexpr const char* modelTriggerLines[] = {
    QT_TRANSLATE_NOOP("ScopeModel", "触发关闭"),
    QT_TRANSLATE_NOOP("ScopeModel", "等待触发"),
    QT_TRANSLATE_NOOP("ScopeModel", "已触发"),
    QT_TRANSLATE_NOOP("ScopeModel", "自动：无触发，画面未触发"),
    QT_TRANSLATE_NOOP("ScopeModel", "单次已触发，画面定格"),
    QT_TRANSLATE_NOOP("ScopeModel", "单次已触发，画面定格；新设置在重新准备或运行后生效"),
    QT_TRANSLATE_NOOP("ScopeModel", "已停止：运行后等待触发"),
};

int indexOf(TriggerMode mode)
{
    for (int i = 0; i < static_cast<int>(std::size(modes)); ++i) {
        if (modes[i] == mode) return i;
    }
    return 0;
}

int indexOf(Slope slope)
{
    for (int i = 0; i < static_cast<int>(std::size(slopes)); ++i) {
        if (slopes[i] == slope) return i;
    }
    return 0;
}

}  // namespace

TriggerPanel::TriggerPanel(ScopeModel& model, const DllDef::WindowState& window, QWidget* parent)
    : QGroupBox(tr("触发"), parent), model_(model), window_(window)
{
    setObjectName(QStringLiteral("triggerPanel"));
    setAccessibleName(tr("触发"));

    mode_ = new QComboBox(this);
    mode_->setObjectName(QStringLiteral("triggerMode"));
    mode_->addItems({tr("关闭"), tr("自动"), tr("正常"),
                     tr("单次")});
    mode_->setToolTip(tr("自动：超时无触发时照常显示；正常：保留上一次触发的画面；"
                                     "单次：触发一次后定格（T 键到这里）"));

    source_ = new QComboBox(this);
    source_->setObjectName(QStringLiteral("triggerSource"));
    for (int channel = 0; channel < ScopeModel::ChannelCount; ++channel) {
        source_->addItem(ScopePlot::channelName(channel));
    }
    source_->setToolTip(tr("触发的通道，不必是显示的通道"));

    slope_ = new QComboBox(this);
    slope_->setObjectName(QStringLiteral("triggerSlope"));
    slope_->addItems({tr("上升沿"), tr("下降沿"), tr("双沿")});

    level_ = new QDoubleSpinBox(this);
    level_->setObjectName(QStringLiteral("triggerLevel"));
    // The same decimal point in every locale, as every number the program shows.
    level_->setLocale(QLocale::c());
    level_->setDecimals(3);
    const double half = window_.VoltSpan > 0.0f ? window_.VoltSpan / 2.0 : 5.0;
    level_->setRange(-half, half);
    level_->setSingleStep(0.1);
    level_->setSuffix(QStringLiteral(" V"));
    level_->setToolTip(tr("触发电平；回差为量程的 1%，噪声不会重复触发"));

    position_ = new QSpinBox(this);
    position_->setObjectName(QStringLiteral("triggerPosition"));
    position_->setRange(0, 100);
    position_->setSingleStep(10);
    position_->setValue(50);
    position_->setSuffix(QStringLiteral(" %"));
    position_->setToolTip(tr("触发点之前的扫描占屏幕的比例：0 在左边，50 在中间"));

    rearm_ = new QPushButton(tr("重新准备"), this);
    rearm_->setObjectName(QStringLiteral("triggerRearm"));
    rearm_->setAccessibleName(tr("重新准备"));
    rearm_->setToolTip(tr("单次：等待下一次触发（R 键）"));
    rearm_->setAutoDefault(false);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("triggerStatus"));
    status_->setAccessibleName(tr("触发状态"));
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);

    auto* form = new QFormLayout;
    const auto row = [&](QWidget* control, const QString& caption) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(control);
        QString name = caption;
        name.remove(QLatin1Char(':'));
        control->setAccessibleName(tr("触发%1").arg(name));
        form->addRow(label, control);
    };
    row(mode_, tr("模式:"));
    row(source_, tr("信源:"));
    row(slope_, tr("斜率:"));
    row(level_, tr("电平:"));
    row(position_, tr("位置:"));
    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(rearm_);
    column->addWidget(status_);
    // As wide as the controls, whatever the status says: a longer status wraps onto
    // another line rather than widen the panel and narrow the plot beside it.
    status_->setFixedWidth(form->sizeHint().width());

    for (QComboBox* box : {mode_, source_, slope_}) {
        connect(box, &QComboBox::currentIndexChanged, this, &TriggerPanel::apply);
    }
    connect(level_, &QDoubleSpinBox::valueChanged, this, &TriggerPanel::apply);
    connect(position_, &QSpinBox::valueChanged, this, &TriggerPanel::apply);
    connect(rearm_, &QPushButton::clicked, this, &TriggerPanel::rearmRequested);

    // From anywhere in the window: T to the trigger's mode, R to re-arm.
    auto* toMode = new QShortcut(QKeySequence(Qt::Key_T), this);
    toMode->setContext(Qt::WindowShortcut);
    connect(toMode, &QShortcut::activated, mode_, [this] { mode_->setFocus(Qt::ShortcutFocusReason); });
    auto* rearmKey = new QShortcut(QKeySequence(Qt::Key_R), this);
    rearmKey->setContext(Qt::WindowShortcut);
    connect(rearmKey, &QShortcut::activated, rearm_, &QPushButton::click);

    apply();
}

void TriggerPanel::setTrigger(TriggerMode mode, int channel, Slope slope, double levelVolts)
{
    setting_ = true;
    mode_->setCurrentIndex(indexOf(mode));
    source_->setCurrentIndex(channel);
    slope_->setCurrentIndex(indexOf(slope));
    level_->setValue(levelVolts);
    setting_ = false;
    apply();
}

void TriggerPanel::setPosition(double share)
{
    position_->setValue(static_cast<int>(std::lround(share * 100.0)));
}

TriggerMode TriggerPanel::mode() const { return modes[std::max(0, mode_->currentIndex())]; }

int TriggerPanel::channel() const { return source_->currentIndex(); }

std::optional<double> TriggerPanel::levelVolts() const
{
    if (mode() == TriggerMode::Off || window_.CodeSpan == 0) return std::nullopt;
    return codeToVolts(model_.triggerSettings().edge.level, window_);
}

void TriggerPanel::apply()
{
    if (setting_) return;
    ScopeTriggerSettings settings;
    settings.mode = mode();
    settings.channel = channel();
    settings.position = position_->value() / 100.0;
    const Slope slope = slopes[std::max(0, slope_->currentIndex())];
    const CodeScale scale = codeScaleOf(window_);
    const auto level = levelCode(level_->value(), slope, scale);
    // Without the card's scale a level in volts is no code: nothing can trigger.
    if (!level) settings.mode = TriggerMode::Off;
    settings.edge = EdgeSettings{slope, level.value_or(0), defaultHysteresis(scale)};
    model_.setTriggerSettings(settings);
    rearm_->setEnabled(settings.mode == TriggerMode::Single);
    updateStatus();
    emit settingsChanged();
}

void TriggerPanel::updateStatus()
{
    QString line;
    if (mode() != TriggerMode::Off && window_.CodeSpan == 0) {
        line = tr("板卡精度未知：电平无法换算成代码，不能触发");
    } else {
        line = QCoreApplication::translate("ScopeModel", model_.triggerStatusLine().c_str());
    }
    if (status_->text() != line) {
        status_->setText(line);
        status_->setToolTip(line);
        status_->setAccessibleDescription(line);
    }
}
