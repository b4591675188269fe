#include "tuner/frame/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

namespace px {

TQtTranslation::TQtTranslation(const QString& folder)
    : folder_(folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder) {}

TQtTranslation::~TQtTranslation() { drop(); }

QString TQtTranslation::qtLocaleOf(const QString& languageId) {
    if (languageId.compare(QLatin1String("0804"), Qt::CaseInsensitive) == 0) return QStringLiteral("zh_CN");
    if (languageId.compare(QLatin1String("0404"), Qt::CaseInsensitive) == 0) return QStringLiteral("zh_TW");
    return QString();
}

void TQtTranslation::drop() {
    if (translator_ && QCoreApplication::instance() != nullptr) QCoreApplication::removeTranslator(translator_.get());
    translator_.reset();
    if (!locale_.isEmpty()) QLocale::setDefault(QLocale::system());
    locale_.clear();
}

bool TQtTranslation::select(const QString& languageId) {
    const QString locale = qtLocaleOf(languageId);
    if (locale == locale_ && (locale.isEmpty() || translator_)) return true;
    drop();
    if (locale.isEmpty()) return true;
    auto translator = std::make_unique<QTranslator>();
    const QString name = QStringLiteral("qtbase_") + locale;
    if (!translator->load(name, folder_)) {
        std::fprintf(stderr, "Tuner: Qt's translation %s is not in %s; Qt's own texts stay English\n", qPrintable(name),
                     qPrintable(folder_));
        return false;
    }
    if (QCoreApplication::instance() == nullptr || !QCoreApplication::installTranslator(translator.get())) return false;
    translator_ = std::move(translator);
    locale_ = locale;
    QLocale::setDefault(QLocale(locale));
    return true;
}

}  // namespace px
