#pragma once
// A private X server for one test: Xvfb on a free display number, which it
// reports itself, stopped when the object goes.
#include <QProcess>
#include <QString>

namespace px::testing {

class XvfbDisplay {
public:
    XvfbDisplay() = default;
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // False when Xvfb is not installed or does not come up.
    bool start();

    // ":N", once started.
    QString display() const { return display_; }

private:
    QProcess server_;
    QString display_;
};

}  // namespace px::testing
