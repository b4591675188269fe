#pragma once
// A line-style busy indicator: a short bar that sweeps along a thin track
// while it is running, for work whose length is not known.

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace px {

class TAniIndicator : public QWidget {
    Q_OBJECT
public:
    explicit TAniIndicator(QWidget* parent = nullptr);

    void start();
    void stop();
    bool isAnimating() const { return timer_.isActive(); }

    void setColors(const QColor& track, const QColor& bar);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer timer_;
    int phase_ = 0;  // the bar's position, in steps of one sweep
    QColor track_{0xe4, 0xe6, 0xe8};
    QColor bar_{0x02, 0xcf, 0x02};
};

}  // namespace px
