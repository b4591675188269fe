#pragma once
// Qt's own texts (the file dialogs' "Look in:", "File name:", their buttons
// and columns, the standard buttons of message boxes) in the language the
// user chose: Qt's translation of its base module for that language, from
// Qt's translations folder, installed into the application, and that
// language's locale as the default one (the descriptions of file types in
// the file dialogs come from it). The few texts of Qt's file list that Qt's
// translation lacks ("Folder") come from the program's language table, in
// the language it is in when the translation is chosen. "0804" takes zh_CN,
// "0404" zh_TW; English and any other language need none, and leave the
// system's locale.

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

    // Puts Qt's texts into `languageId` (a four-hex-digit id), dropping the
    // translation of the language before. True when that language is now in
    // force: English, or a translation that was found and installed. A
    // missing translation leaves Qt's texts English and says so on the
    // debug log.
    bool select(const QString& languageId);

    // The Qt locale name of a language id ("zh_CN"); empty when Qt's texts
    // need no translation for it.
    static QString qtLocaleOf(const QString& languageId);
    // The locale whose translation is installed; empty for none.
    QString installedLocale() const { return locale_; }
    QString folder() const { return folder_; }

private:
    void drop();

    QString folder_;
    QString locale_;
    std::unique_ptr<QTranslator> translator_;
    std::unique_ptr<QTranslator> supplement_;  // the texts Qt's translation lacks
};

}  // namespace px
