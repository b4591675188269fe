/*
 * Builds the fire dialog on the shared key-capture frame, with two number boxes clamped to 1 ..
 * 255 for the repeat count and for the delay in tens of milliseconds. The caller's record goes in
 * through setFireKeyInfo, and the boxes are loaded from it each time the window shows. On OK the
 * boxes' values are written back into that record, and ShowFireKeyDialog copies the record out to
 * the caller whatever the result.
 */
#include "tuner/dialogs/fire_key_dialog.h"

#include "tuner/dialogs/clamped_number_box.h"

#include <QLabel>

namespace px {

TFrmFire::TFrmFire(QWidget* parent) : TKeyCaptureFrame("FrmFire", QStringLiteral("Fire Settings"), parent) {
    const auto label = [this](const char* text, const QRect& area, Qt::Alignment align) {
        QLabel* l = addNote(QString::fromLatin1(text), area);
        // Clears the note role that addNote sets, so the frame's note rule no longer matches these
        // labels.
        l->setProperty("skinRole", QVariant());
        l->setAlignment(align | Qt::AlignVCenter);
        l->setWordWrap(false);
        return l;
    };
    label("Fire:", QRect(60, 66, 110, 30), Qt::AlignRight);
    label("Delay:", QRect(60, 116, 110, 30), Qt::AlignRight);
    NumBoxFire = new TClampedNumberBox(1, 255, this);
    NumBoxFire->setObjectName(QStringLiteral("NumBoxFire"));
    NumBoxFire->setGeometry(180, 66, 90, 30);
    NumboxDelay = new TClampedNumberBox(1, 255, this);
    NumboxDelay->setObjectName(QStringLiteral("NumboxDelay"));
    NumboxDelay->setGeometry(180, 116, 90, 30);
    label("*10", QRect(278, 116, 40, 30), Qt::AlignLeft);
    label("ms", QRect(318, 116, 40, 30), Qt::AlignLeft);
}

void TFrmFire::setFireKeyInfo(const TFIREKEYINFO& info) { FFireKeyInfo = info; }

void TFrmFire::showEvent(QShowEvent* event) {
    TKeyCaptureFrame::showEvent(event);
    FormShow();
}

void TFrmFire::FormShow() {
    const auto f = FFireKeyInfo.view();
    // A loop count of 0 marks a record that was never set, so both boxes take the defaults 2 and
    // 60 (600 ms) even if a delay is stored.
    if (f.nLoopCount() != 0) {
        NumBoxFire->setValue(f.nLoopCount());
        NumboxDelay->setValue(f.delyValue());
    } else {
        NumBoxFire->setValue(kDefaultFire);
        NumboxDelay->setValue(kDefaultDelay);
    }
    NumBoxFire->setFocus();
    NumBoxFire->selectAll();
}

void TFrmFire::okClicked() { BTNOKClick(); }

void TFrmFire::BTNOKClick() {
    // The frame's accept runs this before the dialog closes with 1. Both values fit 16 bits
    // because the boxes hold 1 .. 255.
    FFireKeyInfo.view().setNLoopCount(static_cast<std::uint16_t>(NumBoxFire->confirmedValue()));
    FFireKeyInfo.view().setDelyValue(static_cast<std::uint16_t>(NumboxDelay->confirmedValue()));
}

int ShowFireKeyDialog(TFIREKEYINFO& Info) {
    TFrmFire FrmFire;
    FrmFire.setFireKeyInfo(Info);
    const int result = FrmFire.runModal();
    Info = FrmFire.fireKeyInfo();
    return result;
}

}  // namespace px
