#pragma once
// The System Setting page: the desktop's double-click speed, pointer speed,
// "Enhance pointer precision" and the lines one wheel notch scrolls (or one
// page), with a test area whose picture turns on a double-click so that the
// user can try the double-click speed.
//
// Each change goes into the current profile (not marked as an unsaved edit)
// and schedules the matching desktop setting, which the window applies
// 500 ms after the last change; Apply applies the pointer-settings block
// again with everything else.

#include "tuner/pages/page_context.h"

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QRadioButton;
class QSequentialAnimationGroup;

namespace px {

class TImageDataBase;
class TPageImage;
class TTrackBar;

class TSystemSettingPage : public QWidget {
    Q_OBJECT

public:
    // VWheelSpeed of "Scroll for one page".
    static constexpr int kOnePage = 20;
    // The test picture turns once and back, each way in this time.
    static constexpr int kTurnMilliseconds = 1200;

    TSystemSettingPage(const TPageContext& context, QWidget* parent = nullptr);

    void LoadSkinImages(TImageDataBase& cache);

    // The command "SetMouseParam": the controls from the profile.
    void RefreshMouseParams();

    // The handlers of the controls (public so that they can be driven).
    void DOSpeedValueChangedEvent(QObject* Sender);
    void imageTestDblClick();

    const QSequentialAnimationGroup& testAnimation() const { return *testAnimation_; }

private:
    void buildForm();

    TPageContext context_;
    TTrackBar* TrackBarDoubleClickSpeed = nullptr;
    TTrackBar* TrackBarPointerSpeed = nullptr;
    QCheckBox* CHKENHANCEPOINTER = nullptr;
    QButtonGroup* SCROLLSPEEDGROUP = nullptr;
    QRadioButton* RDSCROLL = nullptr;
    QRadioButton* RDSCROLLONEPAGE = nullptr;
    TTrackBar* TRACKBARSCROLLSPEED = nullptr;
    TPageImage* imageTest = nullptr;
    QSequentialAnimationGroup* testAnimation_ = nullptr;
};

}  // namespace px
