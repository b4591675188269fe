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

#include "core/records/profile_records.h"
#include "tuner/pages/page_context.h"

#include <QWidget>

#include <functional>
#include <memory>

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
    // The pointer speed bar's bounds.
    static constexpr int kPointerSpeedLowest = 1;
    static constexpr int kPointerSpeedHighest = 20;
    // The test picture turns once and back, each way in this time.
    static constexpr int kTurnMilliseconds = 1200;

    // WhenNeeded leaves the controls unbuilt until the page is first shown or
    // ensureBuilt() is called: a hidden tab costs nothing at start-up.
    enum class Build { Now, WhenNeeded };
    TSystemSettingPage(const TPageContext& context, QWidget* parent = nullptr, Build build = Build::Now);
    ~TSystemSettingPage() override;

    bool isBuilt() const { return built_; }
    // Builds the controls (once) and fills them with what they would show
    // had they been built at once.
    void ensureBuilt();
    // Runs once, right after the controls were built (before they are filled).
    std::function<void(TSystemSettingPage&)> onBuilt;

    void LoadSkinImages(TImageDataBase& cache);

    // The command "SetMouseParam": the controls from the profile. On an
    // unbuilt page during the start-up (the handlers are out then) the
    // pointer-settings block is written as the controls would write it and
    // the profile is noted for when the page is built; any other refresh
    // builds the page first.
    void RefreshMouseParams();

    // The handlers of the controls (public so that they can be driven).
    void DOSpeedValueChangedEvent(QObject* Sender);
    void imageTestDblClick();

    const QSequentialAnimationGroup& testAnimation() const { return *testAnimation_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildForm();
    // Sets the controls from `profile` with the handlers kept out.
    void showProfile(TMOUSEPROFILEINFO profile);
    // The scroll radios and bar for a wheel setting: lines, or a page.
    void showWheelLines(int wheelLines);

    TPageContext context_;
    bool built_ = false;
    bool filling_ = false;
    TImageDataBase* cache_ = nullptr;
    // The profile the start-up refresh of an unbuilt page saw.
    std::unique_ptr<TMOUSEPROFILEINFO> pendingFill_;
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
