#pragma once
// The Advanced page: the mouse's report rate (125, 250, 500 or 1000 Hz), its
// light on or off with the breathing speed, the six light colours with the
// chosen colour shown beside them, and Defaults. The "Preview" and "Restore
// light" buttons sit on this page too; the window owns them.
//
// Every edit goes into the current profile at once and marks the settings as
// changed; a colour or breathing change is also shown on the mouse at once
// (the live preview), the rest reaches it on Apply.

#include "core/records/profile_records.h"
#include "tuner/pages/page_context.h"

#include <QColor>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QButtonGroup;
class QRadioButton;

namespace px {

class ImageButton;
class TImageDataBase;
class TNumberBox;
class TPageImage;
class TTrackBar;

class TAdvancedPage : public QWidget {
    Q_OBJECT

public:
    // FLight_Colors: the colour of each swatch (alpha 255) and its picture.
    struct LightColor {
        std::uint32_t argb;
        const char* image;
    };
    static constexpr std::array<LightColor, 6> FLight_Colors = {{
        {0xFFFF0000u, "C1"},
        {0xFFFFFF00u, "C2"},
        {0xFF00FF00u, "C3"},
        {0xFF036160u, "C4"},
        {0xFFFF00FFu, "C5"},
        {0xFF0000FFu, "C6"},
    }};
    static constexpr std::array<std::uint16_t, 4> kReportRates = {125, 250, 500, 1000};

    // WhenNeeded leaves the controls unbuilt until the page is first shown or
    // ensureBuilt() is called: a hidden tab costs nothing at start-up.
    enum class Build { Now, WhenNeeded };
    TAdvancedPage(const TPageContext& context, QWidget* parent = nullptr, Build build = Build::Now);
    ~TAdvancedPage() override;

    bool isBuilt() const { return built_; }
    // Builds the controls (once) and fills them with what they would show
    // had they been built at once.
    void ensureBuilt();
    // Runs once, right after the controls were built (before they are filled).
    std::function<void(TAdvancedPage&)> onBuilt;

    void LoadSkinImages(TImageDataBase& cache);

    // The command "SetReport": the rate, the light and the colour from the
    // profile. On an unbuilt page during the start-up (the handlers are out
    // then) only the profile is noted, and the page shows it when built; any
    // other refresh builds the page first.
    void RefreshReportAndLight();

    // The swatch entry the chosen-colour picture shows.
    int shownColorTag() const { return shownColor_; }

    // The handlers of the controls (public so that they can be driven).
    void DoReportRateAndLightChangeEvent(QObject* Sender);
    void DOLightColorSelectionEvent(TPageImage* Sender);
    void BSBTNADVDEFAULTSClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildForm();
    void applySkin();
    void showColor(int tag);
    // Sets the controls from `profile` with the handlers kept out.
    void showProfile(TMOUSEPROFILEINFO profile);

    TPageContext context_;
    bool built_ = false;
    bool filling_ = false;
    // The profile the start-up refresh of an unbuilt page saw.
    std::unique_ptr<TMOUSEPROFILEINFO> pendingFill_;
    std::array<QRadioButton*, 4> rateRadios_{};
    QButtonGroup* REPORTRATERADIO = nullptr;
    QRadioButton* RDLIGHTOFF = nullptr;
    QRadioButton* RDLIGHTON = nullptr;
    QButtonGroup* LIGHTSGROUPRADIO = nullptr;
    TTrackBar* TrackBarLIGHTSPEED = nullptr;
    std::array<TPageImage*, 6> colorImages_{};
    TPageImage* ImageLightColor = nullptr;
    ImageButton* BSBTNADVDEFAULTS = nullptr;
    TNumberBox* NBFIREKEYSPEED = nullptr;
    TNumberBox* NBFIREKEYCOUNT = nullptr;
    TImageDataBase* cache_ = nullptr;
    int shownColor_ = 0;
};

}  // namespace px
