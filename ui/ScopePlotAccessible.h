// The scope's plot as assistive tools see it: a chart whose parts, in lanes, are the
// lanes, each named by its channel and described by its scale, from the top down. The
// window side of the program; it reads what the plot lays out.
#pragma once

#include <QAccessibleWidget>

#include <map>

class ScopePlot;

class ScopePlotAccessible : public QAccessibleWidget {
public:
    explicit ScopePlotAccessible(ScopePlot* plot);
    ~ScopePlotAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    ScopePlot* plot() const;

    // One interface a channel, made when first asked for and kept while the plot lives,
    // so that a reader holding a lane finds the same one again.
    mutable std::map<int, QAccessible::Id> lanes_;
};
