/*
 * Shows a start-up warning in Qt's stock message box with an OK button in the program's language,
 * unless a responder is set, which then gets the notice instead.
 */
#include "tuner/frame/start_notice_box.h"

#include "core/services/ko_language.h"

#include <QMessageBox>
#include <QPushButton>

namespace px {

std::unique_ptr<QMessageBox> makePlainNotice(const QString& title, const QString& text, const QString& detail) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, title, text, QMessageBox::Ok);
    box->setInformativeText(detail);
    box->button(QMessageBox::Ok)->setText(TranslateText(QStringLiteral("OK")));
    return box;
}

void ShowPlainNotice(const QString& title, const QString& text, const QString& detail) {
    // A set responder takes the notice and no box is built, so nothing modal runs.
    if (const PlainNoticeResponder& responder = PlainNoticeResponders::current()) {
        responder(title, text, detail);
        return;
    }
    makePlainNotice(title, text, detail)->exec();
}

}  // namespace px
