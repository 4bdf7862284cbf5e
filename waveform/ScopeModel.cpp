// The waveform window's model: its view's rules, read top to bottom as the front panel's.
#include "waveform/ScopeModel.h"

#include "acquisition/ChannelValues.h"
#include "waveform/Envelope.h"
#include "waveform/TimeBase.h"

#include <algorithm>
#include <cmath>
#include <utility>

ScopeModel::ScopeModel(const HistorySource& source, double voltsPerDivision)
    : source_(source), spanStep_(TimeBase::nearestStep(2.0))
{
    for (auto& scale : scales_) scale = {voltsPerDivision, 0.0};
    followNewest();
}

// ---- The source's news ----

void ScopeModel::sourceRestarted()
{
    trigger_.restart();
    if (running_) followNewest();
}

void ScopeModel::scansArrived()
{
    // Held, the picture holds still: the history goes on filling behind it.
    if (running_) followNewest();
}

// ---- Run and stop ----

void ScopeModel::setRunning(bool running)
{
    if (running == running_) return;
    if (!running) {
        // The picture keeps what it showed: a copy of the history it was drawn from.
        frozen_ = shownHistory();
        frozenRate_ = source_.rate();
    } else if (waitingSettings_) {
        // Settings changed while Single held: they arm now.
        trigger_.setSettings(*std::exchange(waitingSettings_, std::nullopt));
    }
    running_ = running;
    if (running_) followNewest();
}

void ScopeModel::showLive()
{
    setRunning(true);
    followNewest();
}

void ScopeModel::goToEnd(bool newest)
{
    setRunning(false);
    const ScanHistory& history = shownHistory();
    viewFirst_ = newest ? history.endScan() - viewScans() : history.firstScan();
    clampHeldView();
}

// ---- Span, zoom and pan ----

double ScopeModel::span() const
{
    return TimeBase::spans()[spanStep_];
}

void ScopeModel::setSpan(double seconds)
{
    const int step = TimeBase::nearestStep(seconds);
    if (step == spanStep_) return;
    // A held picture keeps its middle where it was.
    const int64_t middle = viewFirst_ + viewScans() / 2;
    spanStep_ = step;
    if (running_) {
        followNewest();
    } else {
        viewFirst_ = middle - viewScans() / 2;
        clampHeldView();
    }
}

void ScopeModel::zoom(int steps, int64_t anchor)
{
    const int step = TimeBase::stepFrom(spanStep_, -steps);
    if (step == spanStep_) return;
    if (running_) {
        setSpan(TimeBase::spans()[step]);
        return;
    }
    // The scan under the pointer stays under it.
    const double place = static_cast<double>(anchor - viewFirst_) / viewScans();
    spanStep_ = step;
    viewFirst_ = anchor - static_cast<int64_t>(std::llround(place * viewScans()));
    clampHeldView();
}

void ScopeModel::pan(int64_t scans)
{
    // Moving the picture holds it first: a running one would move on by itself.
    setRunning(false);
    viewFirst_ += scans;
    clampHeldView();
}

// ---- What is shown ----

const ScanHistory& ScopeModel::shownHistory() const
{
    if (!running_) return frozen_;
    // A triggered frame kept longer than the history holds scans is drawn from its copy.
    if (const ScanHistory* kept = trigger_.keptHistory()) return *kept;
    return source_.history();
}

double ScopeModel::shownRate() const
{
    return running_ ? source_.rate() : frozenRate_;
}

int64_t ScopeModel::viewScans() const
{
    return TimeBase::scansIn(span(), shownRate());
}

void ScopeModel::followNewest()
{
    // A trigger chooses the stretch: scans before and after the one it found, with time
    // 0 there; Single then holds the picture as Stop does.
    if (const auto frame = trigger_.follow(source_.history(), viewScans(), source_.rate())) {
        viewZero_ = frame->zeroScan;
        viewFirst_ = frame->firstScan;
        followsNewest_ = false;
        if (trigger_.takeHoldRequest()) setRunning(false);
    } else {
        const ScanHistory& history = shownHistory();
        viewZero_ = history.endScan();
        viewFirst_ = viewZero_ - viewScans();
        followsNewest_ = true;
    }
    viewMoved();
}

void ScopeModel::clampHeldView()
{
    const ScanHistory& history = shownHistory();
    const int64_t scans = viewScans();
    const int64_t earliest = history.firstScan() - scans + std::max<int64_t>(1, scans / 10);
    const int64_t latest = history.endScan() - std::max<int64_t>(1, scans / 10);
    viewFirst_ = std::clamp(viewFirst_, std::min(earliest, latest), latest);
    viewMoved();
}

void ScopeModel::viewMoved()
{
    cursors_.keepOnScreen(cursorScreen());
}

// ---- Trigger ----

void ScopeModel::setTriggerSettings(const ScopeTriggerSettings& settings)
{
    // Like a bench scope's STOP after a single shot: the held picture stays, and the new
    // settings arm with the next Run or R.
    if (!running_ && trigger_.status() == TriggerStatus::Held) {
        waitingSettings_ = settings;
        return;
    }
    waitingSettings_.reset();
    trigger_.setSettings(settings);
    if (running_) followNewest();
}

const ScopeTriggerSettings& ScopeModel::triggerSettings() const
{
    return waitingSettings_ ? *waitingSettings_ : trigger_.settings();
}

void ScopeModel::rearm()
{
    if (waitingSettings_) {
        trigger_.setSettings(*std::exchange(waitingSettings_, std::nullopt));
    } else {
        trigger_.rearm();
    }
    showLive();
}

bool ScopeModel::showsTriggeredFrame() const
{
    const TriggerStatus status = trigger_.status();
    if (status == TriggerStatus::Held) return true;
    return running_ && status == TriggerStatus::Triggered;
}

std::string ScopeModel::triggerStatusLine() const
{
    const TriggerStatus status = trigger_.status();
    if (triggerSettings().mode == TriggerMode::Off) return triggerStatusText(TriggerStatus::Off);
    if (status == TriggerStatus::Held) {
        if (waitingSettings_) return "单次已触发，画面定格；新设置在重新准备或运行后生效";
        return triggerStatusText(status);
    }
    // A stopped picture is not waiting for anything: the trigger reads again on Run.
    if (!running_) return "已停止：运行后等待触发";
    return triggerStatusText(status);
}

ScopeModel::RunStatus ScopeModel::runStatus() const
{
    RunStatus status;
    status.running = running_;
    status.span = shortQuantityText(span(), "s");
    const ScanHistory& history = shownHistory();
    const double rate = shownRate();
    if (rate > 0.0 && history.channels() > 0) {
        const int64_t scans = viewScans();
        if (scans > history.capacity()) {
            status.historyCapacity = shortQuantityText(history.capacity() / rate, "s", 3);
        } else if (history.heldScans() < scans) {
            status.historyHeld = quantityText(history.heldScans() / rate, "s", 3);
        }
    }
    status.lostBlocks = source_.lostBlocks();
    return status;
}

std::string ScopeModel::statusLine() const
{
    const RunStatus status = runStatus();
    std::string line = status.running ? "运行" : "已停止：画面定格，采集照常";
    if (status.historyCapacity) {
        line += "；每屏 " + status.span + " 超过历史所能保存的 " + *status.historyCapacity;
    } else if (status.historyHeld) {
        line += "；历史只有 " + *status.historyHeld + "，不满每屏 " + status.span;
    }
    if (status.lostBlocks > 0) line += "；窗口未及读取而丢失 " + std::to_string(status.lostBlocks) + " 块";
    return line;
}

// ---- Cursors ----

CursorPair::Screen ScopeModel::cursorScreen() const
{
    return {viewFirst_ - viewZero_, viewScans()};
}

void ScopeModel::setCursorsShown(bool shown)
{
    if (shown) {
        cursors_.show(cursorScreen());
    } else {
        cursors_.hide();
    }
}

void ScopeModel::setCursor(int cursor, int64_t scanFromZero)
{
    cursors_.place(cursor, scanFromZero, cursorScreen());
}

void ScopeModel::stepCursor(int cursor, int64_t scans)
{
    cursors_.step(cursor, scans, cursorScreen());
}

std::optional<std::array<int64_t, 2>> ScopeModel::cursorScans() const
{
    const auto offsets = cursors_.places();
    if (!offsets) return std::nullopt;
    return std::array<int64_t, 2>{viewZero_ + (*offsets)[0], viewZero_ + (*offsets)[1]};
}

// ---- Channels ----

void ScopeModel::setChannelShown(int channel, bool shown)
{
    shown_.setShown(static_cast<size_t>(channel), shown);
}

std::vector<int32_t> ScopeModel::drawnChannels() const
{
    std::vector<int32_t> channels;
    const int32_t held = shownHistory().channels();
    for (int32_t channel = 0; channel < std::min<int32_t>(held, ChannelCount); ++channel) {
        if (channelShown(channel)) channels.push_back(channel);
    }
    return channels;
}

void ScopeModel::setChannelScale(int channel, const VerticalScale::Scale& scale)
{
    scales_.at(channel) = scale;
}

void ScopeModel::setScaleChannel(int channel)
{
    if (channel >= 0 && channel < ChannelCount) scaleChannel_ = channel;
}

std::optional<int> ScopeModel::axisChannel() const
{
    if (channelShown(scaleChannel_)) return scaleChannel_;
    const std::vector<size_t> shown = shown_.list();
    if (shown.empty()) return std::nullopt;
    return static_cast<int>(shown.front());
}

void ScopeModel::autoscale(const DllDef::WindowState& window)
{
    for (const int32_t channel : drawnChannels()) autoscaleChannel(channel, window);
}

void ScopeModel::autoscaleChannel(int channel, const DllDef::WindowState& window)
{
    const std::vector<int32_t> drawn = drawnChannels();
    if (std::find(drawn.begin(), drawn.end(), channel) == drawn.end()) return;
    const ScanHistory& history = shownHistory();
    const int64_t scans = viewScans();
    // The screen's scans as one column of the envelope: their lowest and highest code.
    const CodeRun run = history.run(channel, viewFirst_, scans);
    if (run.empty()) return;
    CodeRange range = NoScans;
    const int64_t offset = std::max(viewFirst_, history.firstScan()) - viewFirst_;
    runEnvelope(run, offset, scans, 1, {&range, 1});
    if (!holdsScans(range)) return;
    const float low = codeToVolts(range.low, window);
    const float high = codeToVolts(range.high, window);
    if (std::isnan(low) || std::isnan(high)) return;
    scales_[channel] = VerticalScale::autoscale(low, high);
}

LaneOrder::Shown ScopeModel::shownSet() const
{
    LaneOrder::Shown shown;
    for (int channel = 0; channel < ChannelCount; ++channel) shown.set(static_cast<size_t>(channel), channelShown(channel));
    return shown;
}

std::vector<int32_t> ScopeModel::lanes() const
{
    return laneOrder_.lanes(shownSet());
}

bool ScopeModel::moveLane(int channel, size_t index)
{
    return laneOrder_.moveTo(channel, index, shownSet());
}

bool ScopeModel::moveLaneUp(int channel)
{
    return laneOrder_.moveUp(channel, shownSet());
}

bool ScopeModel::moveLaneDown(int channel)
{
    return laneOrder_.moveDown(channel, shownSet());
}
