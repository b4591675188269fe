#pragma once
// Qt's own texts (the file dialogs' "Look in:", "File name:", their buttons
// and columns, the standard buttons of message boxes) in the language the
// user chose: Qt's translation of its base module for that language, from
// Qt's translations folder, installed into the application, and that
// language's locale as the default one (the descriptions of file types in
// the file dialogs come from it). The few texts of Qt's file list that Qt's
// translation lacks ("Folder") come from the program's language table, in
// the language it is in when the translation is chosen. "0804" takes zh_CN,
// "0404" zh_TW; English and any other language need no translation and take
// en_US, whatever the system's locale: the sizes, dates and kinds of the
// file list are then English like the dialog's own words.

#include <QString>

#include <memory>

class QTranslator;

namespace px {

class TQtTranslation {
public:
    // `folder` empty: Qt's own translations folder.
    explicit TQtTranslation(const QString& folder = QString());
    ~TQtTranslation();
    TQtTranslation(const TQtTranslation&) = delete;
    TQtTranslation& operator=(const TQtTranslation&) = delete;

    // Puts Qt's texts and its locale into `languageId` (a four-hex-digit
    // id), dropping the translation of the language before. True when that
    // language is now in force: English, or a translation that was found and
    // installed. A missing translation leaves Qt's texts and locale English
    // and says so on the debug log.
    bool select(const QString& languageId);

    // The Qt locale name of a language id: "zh_CN", "zh_TW", else "en_US".
    static QString qtLocaleOf(const QString& languageId);
    // The locale whose translation is installed; empty for none (English).
    QString installedLocale() const { return translator_ ? locale_ : QString(); }
    // The locale in force as the default one; empty before the first select.
    QString locale() const { return locale_; }
    QString folder() const { return folder_; }

private:
    void drop();
    void useLocale(const QString& locale);

    QString folder_;
    QString locale_;
    std::unique_ptr<QTranslator> translator_;
    std::unique_ptr<QTranslator> supplement_;  // the texts Qt's translation lacks
};

}  // namespace px
