#include "tuner/frame/start_notice_box.h"

#include <QMessageBox>

namespace px {

namespace {

PlainNoticeResponder& responder() {
    static PlainNoticeResponder r;
    return r;
}

}  // namespace

void ShowPlainNotice(const QString& title, const QString& text, const QString& detail) {
    if (responder()) {
        responder()(title, text, detail);
        return;
    }
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok);
    box.setInformativeText(detail);
    box.exec();
}

PlainNoticeResponder setPlainNoticeResponder(PlainNoticeResponder r) { return std::exchange(responder(), std::move(r)); }

}  // namespace px
