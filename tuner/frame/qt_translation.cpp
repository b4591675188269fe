#include "tuner/frame/qt_translation.h"

#include "core/services/ko_language.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

namespace px {

namespace {

// Qt's texts that its translations for Debian lack: the kinds of the file
// dialogs' list ("Folder"). They are words of this program's language table.
struct QtText {
    const char* context;
    const char* text;
};
constexpr QtText kSuppliedTexts[] = {
    {"QAbstractFileIconProvider", "Folder"},
    {"QAbstractFileIconProvider", "File"},
    {"QAbstractFileIconProvider", "%1 File"},
    {"QAbstractFileIconProvider", "Drive"},
};

// Answers those texts in the language the table is in when it is made. It
// keeps its own copy: Qt asks for them from the file list's worker thread
// too, while the table may change on this one.
class SuppliedQtTexts : public QTranslator {
public:
    SuppliedQtTexts() {
        for (const QtText& t : kSuppliedTexts) {
            const QString source = QString::fromUtf8(t.text);
            const QString shown = TranslateText(source);
            if (shown != source) texts_.insert(key(t.context, t.text), shown);
        }
    }
    QString translate(const char* context, const char* source, const char* /*disambiguation*/, int /*n*/) const override {
        if (context == nullptr || source == nullptr) return QString();
        return texts_.value(key(context, source));
    }
    bool isEmpty() const override { return texts_.isEmpty(); }

private:
    static QString key(const char* context, const char* source) {
        return QString::fromUtf8(context) + QChar(u'\n') + QString::fromUtf8(source);
    }
    QHash<QString, QString> texts_;
};

// Qt's own texts are written in it: it needs no translation.
constexpr const char* kEnglishLocale = "en_US";

}  // namespace

TQtTranslation::TQtTranslation(const QString& folder)
    : folder_(folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder) {}

TQtTranslation::~TQtTranslation() { drop(); }

QString TQtTranslation::qtLocaleOf(const QString& languageId) {
    if (languageId.compare(QLatin1String("0804"), Qt::CaseInsensitive) == 0) return QStringLiteral("zh_CN");
    if (languageId.compare(QLatin1String("0404"), Qt::CaseInsensitive) == 0) return QStringLiteral("zh_TW");
    return QString::fromLatin1(kEnglishLocale);
}

void TQtTranslation::drop() {
    if (QCoreApplication::instance() != nullptr)
        for (QTranslator* t : {translator_.get(), supplement_.get()})
            if (t != nullptr) QCoreApplication::removeTranslator(t);
    translator_.reset();
    supplement_.reset();
    if (!locale_.isEmpty()) QLocale::setDefault(QLocale::system());
    locale_.clear();
}

void TQtTranslation::useLocale(const QString& locale) {
    locale_ = locale;
    QLocale::setDefault(QLocale(locale));
}

bool TQtTranslation::select(const QString& languageId) {
    const QString locale = qtLocaleOf(languageId);
    const bool english = locale == QLatin1String(kEnglishLocale);
    if (locale == locale_ && (english || translator_)) return true;
    drop();
    // Whatever is not translated stays English, its numbers and dates too.
    const auto stayEnglish = [this] { useLocale(QString::fromLatin1(kEnglishLocale)); };
    if (english) {
        stayEnglish();
        return true;
    }
    auto translator = std::make_unique<QTranslator>();
    const QString name = QStringLiteral("qtbase_") + locale;
    if (!translator->load(name, folder_)) {
        std::fprintf(stderr, "Tuner: Qt's translation %s is not in %s; Qt's own texts stay English\n", qPrintable(name),
                     qPrintable(folder_));
        stayEnglish();
        return false;
    }
    if (QCoreApplication::instance() == nullptr) {
        stayEnglish();
        return false;
    }
    // Installed first, so that Qt's own translation is asked before it.
    auto supplement = std::make_unique<SuppliedQtTexts>();
    if (!supplement->isEmpty() && QCoreApplication::installTranslator(supplement.get())) supplement_ = std::move(supplement);
    if (!QCoreApplication::installTranslator(translator.get())) {
        drop();
        stayEnglish();
        return false;
    }
    translator_ = std::move(translator);
    useLocale(locale);
    return true;
}

}  // namespace px
