#pragma once

#include <QString>
#include <string>

class QWidget;

namespace tessary {

class PreferencesDialog;
class UpdateDialog;

// The update check: by hand with "Update Now" of the preferences dialog, or
// by itself at start-up after the chosen number of days of use. It fetches
// the vendor's update description, tells the user of a newer version, and
// either opens the announced web page or hands the files to the update
// dialog. The description counts only with the vendor's signature beside it
// (its address + ".sig": the 64 raw bytes of an Ed25519 signature of the
// whole text, checked with the key of the settings).
class UpdateCheck {
public:
    // owner: the parent of the message boxes when the preferences are hidden.
    UpdateCheck(PreferencesDialog& preferences, UpdateDialog& update, QWidget* owner);

    // At start-up, while the main window is being shown.
    void AutomaticCheck(const std::string& today);
    // "Update Now".
    void Button_nowClick();

    // The address of the update description: the vendor's host and the
    // description's path from the settings.
    static QString DescriptionAddress();
    // What the announcement adds when the program folder cannot be written.
    static QString PackagedUpdateNote();
    // Largest update description the check reads.
    static constexpr qint64 kDescriptionMaxBytes = 64 * 1024;

private:
    PreferencesDialog& preferences_;
    UpdateDialog& update_;
    QWidget* owner_;
};

}  // namespace tessary
