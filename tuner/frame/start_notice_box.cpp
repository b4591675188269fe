#include "tuner/frame/start_notice_box.h"

#include <QMessageBox>

namespace px {

void ShowPlainNotice(const QString& title, const QString& text, const QString& detail) {
    if (const PlainNoticeResponder& responder = PlainNoticeResponders::current()) {
        responder(title, text, detail);
        return;
    }
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok);
    box.setInformativeText(detail);
    box.exec();
}

}  // namespace px
