// A recording's life: opened whole or not at all, fed block by block, kept durable,
// and ended with what the user must know, its data never thrown away.
#include "capture/Recording.h"

#include "capture/CsvWriter.h"
#include "capture/SessionWriter.h"

#include <cstdio>

std::string countOf(int64_t count, const char* singular, const char* plural)
{
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

namespace {

std::string secondsText(int64_t scans, int32_t scansPerSecond)
{
    // Short recordings keep their figures: 900 scans at 20000 a second are 0.045 s, not 0.0.
    const double seconds = static_cast<double>(scans) / scansPerSecond;
    char text[32];
    std::snprintf(text, sizeof text, seconds < 10 ? "%.3f s" : "%.1f s", seconds);
    return text;
}

}  // namespace

std::unique_ptr<Recording> Recording::open(RecordingSetup setup, std::string& error)
{
    if (setup.format == CaptureFormat::Session && setup.columns.codes) {
        error = "a sigrok session carries volts only: its readers take every sample as volts";
        return nullptr;
    }
    std::unique_ptr<OutputFile> file;
    try {
        file = std::make_unique<OutputFile>(setup.path, setup.stopRequested, setup.existing);
    } catch (const WriteError& failure) {
        error = failure.what();
        return nullptr;
    }
    std::unique_ptr<Recording> recording(new Recording(std::move(setup), std::move(file)));
    try {
        const RecordingSetup& s = recording->setup_;
        if (s.format == CaptureFormat::Session) {
            recording->writer_ = std::make_unique<SessionWriter>(*recording->file_, s.columns,
                                                                 s.values, s.scansPerSecond);
        } else {
            recording->writer_ = std::make_unique<CsvWriter>(*recording->file_, s.columns,
                                                             s.values, s.scansPerSecond, s.firstScan);
        }
        recording->writer_->flush();
    } catch (const WriteError& failure) {
        // Nothing recorded yet: the NAME.part made a moment ago goes, NAME stays as it was.
        error = failure.what();
        recording->file_->discard();
        recording->end_ = RecordingEnd{};
        return nullptr;
    }
    return recording;
}

Recording::Recording(RecordingSetup setup, std::unique_ptr<OutputFile> file)
    : setup_(std::move(setup)), file_(std::move(file)), name_(file_->name()), lastFlush_(Clock::now()),
      lastSync_(lastFlush_)
{
}

Recording::~Recording()
{
    if (!end_) finish();
}

bool Recording::write(const BlockView& block)
{
    if (failed_ || end_) return false;
    try {
        writer_->write(block);
        scans_ += block.scans;
        keepDurable();
    } catch (const WriteError& error) {
        fail(error);
    }
    return !failed_;
}

bool Recording::lose(int64_t scans)
{
    if (failed_ || end_) return false;
    try {
        writer_->lose(scans);
    } catch (const WriteError& error) {
        fail(error);
    }
    return !failed_;
}

bool Recording::tick()
{
    if (failed_ || end_) return !failed_;
    try {
        keepDurable();
    } catch (const WriteError& error) {
        fail(error);
    }
    return !failed_;
}

void Recording::keepDurable()
{
    const auto now = Clock::now();
    if (now - lastFlush_ >= setup_.flushPeriod) {
        writer_->flush();
        lastFlush_ = now;
    }
    if (now - lastSync_ >= setup_.syncPeriod) {
        file_->requestSync();
        lastSync_ = now;
    }
}

RecordingEnd Recording::finish()
{
    if (end_) return *end_;
    try {
        writer_->finish();
        file_->finish();
        end_ = RecordingEnd{false, true, writer_->scansInFile(), file_->path(), ""};
    } catch (const WriteError& error) {
        fail(error);
    }
    return *end_;
}

RecordingEnd Recording::discard()
{
    if (end_) return *end_;
    // Standard output, a FIFO or a device took the head already; it is ended as it is.
    if (scans_ > 0 || !file_->isPart()) return finish();
    file_->discard();
    end_ = RecordingEnd{};
    return *end_;
}

void Recording::fail(const WriteError& error)
{
    failed_ = true;
    error_ = error.what();
    interrupted_ = dynamic_cast<const OutputInterrupted*>(&error) != nullptr;
    salvagedWhole_ = writer_->salvage();
    end_ = endAfterFailure();
}

RecordingEnd Recording::endAfterFailure()
{
    RecordingEnd end;
    end.failed = true;
    end.scans = writer_->scansInFile();
    const std::string held = countOf(end.scans, "scan", "scans") + " (" +
                             secondsText(end.scans, setup_.scansPerSecond) + ")";
    if (setup_.copyOfHeldScans && file_->isPart()) {
        file_->discard();
        end.message = error_ + "; " + name_ + " was left as it was";
        return end;
    }
    if (end.scans == 0 && file_->isPart()) {
        // Only a file that holds no scan is ever removed, and only the one made here.
        file_->discard();
        end.message = error_ + "; nothing had been recorded";
        return end;
    }
    if (!file_->isPart()) {
        // Standard output, a FIFO, a device: it took what it took.
        end.whole = salvagedWhole_;
        end.path = file_->name();
        end.message = error_ + "; " + file_->name() + " took " + held +
                      (salvagedWhole_ ? "" : ", its last record perhaps in part");
        return end;
    }
    if (salvagedWhole_) {
        try {
            file_->finish();
            // A close that failed leaves the data where it is, under NAME.part.
            end.whole = !file_->isPart();
            end.path = file_->path();
            end.message = error_ + "; " + end.path + " holds the " + held + " written before it";
            return end;
        } catch (const WriteError& renameError) {
            // A failed sync is found again by the last one: its error is said once.
            if (renameError.what() != error_) error_ += std::string("; ") + renameError.what();
        }
    }
    end.path = file_->path();
    file_.reset();  // closed, NAME.part kept
    const std::string repair = "'qal4410-capture --repair " + end.path + "'";
    if (setup_.format == CaptureFormat::Csv) {
        // A CSV ends at a whole line: it needs a name, not a repair.
        end.message = error_ + "; " + end.path + " holds " + held +
                      " and is readable as it stands (" + repair + " gives it its name)";
        return end;
    }
    // A session that found no room for its directory: it ends at its last whole set.
    end.message = error_ + "; " + end.path + " holds " + held + " but no directory: " + repair +
                  " makes it whole";
    return end;
}
