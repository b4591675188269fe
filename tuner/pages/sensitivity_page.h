#pragma once
// The Sensitivity page: how many CPI levels the mouse steps through (1 to
// 4), the X and Y values of each of the four rows, the two track bars that
// show and edit the selected row, "Diffirent X/Y setting" and Defaults.
//
// Every edit goes into the current profile at once (and its blob in memory)
// and marks the settings as changed; the mouse sees them on Apply. Besides
// the software values each row keeps a hidden hardware value: the sensor
// step nearest the larger of its X and Y.
//
// The selected row is the one that is highlighted and whose values the track
// bars show and edit; the three always agree. A click or an edit in a row
// selects it; every refresh from the profile selects the second row.

#include "tuner/pages/page_context.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QGraphicsDropShadowEffect;

namespace px {

class ImageButton;
class ImageView;
class TImageDataBase;
class TNumberBox;
class TTrackBar;

class TSensitivityPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRows = 4;
    // The row a refresh selects.
    static constexpr int kRefreshRow = 1;

    TSensitivityPage(const TPageContext& context, QWidget* parent = nullptr);

    // The row table (boxes X1..X4, Y1..Y4, XY1..XY4, each box's Tag its row).
    void InitCpiRowControls();
    void LoadSkinImages(TImageDataBase& cache);

    // The command "SetCPI": the boxes from the profile, then the second row
    // selected. The Defaults button runs it after the CPI defaults.
    void RefreshCpi();
    void RefreshCpiBoxes();
    // Shows a row's values in the track bars without writing anything.
    void LoadCpiTrackBars(int Row);
    // The glow on the X and Y boxes of `Row`, off on the others.
    void HighlightCpiRow(int Row);
    // The first n rows enabled, the others disabled (n < 1: nothing).
    void SetCpiLevelCount(int Count);

    int SelectedCpiRow() const { return selectedCpiRow_; }
    // Selects, highlights and loads a row, as a click on it does.
    void selectRow(int row);
    // The row whose boxes glow; -1 when none does.
    int highlightedRow() const;

    // The handlers of the controls (public so that they can be driven).
    void NBCPILEVELChange();
    void DOCpiValueChangeEvent(TNumberBox* Sender);
    void X1Click(TNumberBox* Sender);
    void TrackBarCPIXChange(TTrackBar* Sender);
    void DOCpiAdvanceItemChangeEvent(QCheckBox* Sender);
    void BSBTNSENSDEFAULTSClick();

private:
    struct CpiRow {
        TNumberBox* x = nullptr;
        TNumberBox* y = nullptr;
        TNumberBox* hardware = nullptr;
        QGraphicsDropShadowEffect* xGlow = nullptr;
        QGraphicsDropShadowEffect* yGlow = nullptr;
    };

    void buildForm();
    static int rowOf(const QObject* box);

    TPageContext context_;
    ImageView* rowsPanel_ = nullptr;
    TNumberBox* NBCPILEVEL = nullptr;
    std::array<TNumberBox*, kRows> xBoxes_{};
    std::array<TNumberBox*, kRows> yBoxes_{};
    std::array<TNumberBox*, kRows> hardwareBoxes_{};
    // FCPI_NBOX_INFO: the boxes of each row.
    std::array<CpiRow, kRows> FCPI_NBOX_INFO{};
    TTrackBar* TrackBarCPIX = nullptr;
    TTrackBar* TrackBarCPIY = nullptr;
    QCheckBox* CHKApplyDiffirentXY = nullptr;
    QCheckBox* CHKAPPLYSETTINGEACHPROFILE = nullptr;
    QCheckBox* CHKApplyAccelaration = nullptr;
    ImageButton* BSBTNSENSDEFAULTS = nullptr;
    int selectedCpiRow_ = kRefreshRow;
};

}  // namespace px
