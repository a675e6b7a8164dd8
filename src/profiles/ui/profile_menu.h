#pragma once

#include <QMenu>
#include <QPixmap>
#include <QString>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "profiles/catalogue.h"

namespace tessary {

class Settings;
class TProfileMenu;

// What every menu of the profile menu tree shares: the catalogue whose
// profiles the entries name, the pictures, the last-click state and the
// auto-open flag.
struct ProfileMenuState {
    const Catalogue* catalogue = nullptr;
    std::array<QPixmap, 4> rootPictures;  // ROOTPRO, by top-level position
    QString lastClickRoot;                // "LastClick"/"Root"
    int lastClickSubitem = -1;            // "LastClick"/"Subitem"
    // Set when the menu is opened from the profile bar; cleared once the
    // submenu of the last used top-level entry has been opened.
    bool autoOpen = false;
};

// An owner-drawn menu: every entry is measured by MYMeasureItem and drawn by
// MYDrawItem. The root menu PROMenu holds the four top-level entries; their
// submenus hold the profile entries. Each entry's identifier is its object
// name and its data ("R0".."R3", "C"/"H"/"U" + catalogue index).
class TProfileMenu : public QMenu {
    Q_OBJECT
public:
    explicit TProfileMenu(std::shared_ptr<ProfileMenuState> state, QWidget* parent = nullptr);

    ProfileMenuState& state() { return *state_; }
    const std::shared_ptr<ProfileMenuState>& sharedState() const { return state_; }

    // Identifier of an entry ("" for none).
    static QString Identifier(const QAction* action);

    QSize MYMeasureItem(const QAction* action) const;
    void MYDrawItem(const QAction* action, QPainter& canvas, const QRect& rect, bool selected);

    // Profile entry with identifier letter + k, captioned with the profile's
    // name. Its triggered signal reaches profileChosen of the root menu.
    QAction* AddProfileEntry(char letter, int k, const QString& caption);

    // The action being measured, for the menu style (see the .cpp).
    const QAction* measuring() const { return measuring_; }
    // True while the menu drops its scroll state (see hideEvent).
    bool resettingScroll() const { return resettingScroll_; }

signals:
    // PROMENUClick: an entry of this menu or of a submenu was chosen.
    void profileChosen(QAction* entry);

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::shared_ptr<ProfileMenuState> state_;
    mutable const QAction* measuring_ = nullptr;
    bool resettingScroll_ = false;
};

// The top-level position of the "Recent", "Common Video", "Common Audio" and
// "User Defined" entries.
enum ProfileMenuRoot { RootRecent = 0, RootVideo = 1, RootAudio = 2, RootUser = 3 };

// Builds PROMenu: the four top-level entries, the Recent submenu from the
// "Recent_" slots, the category submenus from the catalogue.
void BuildProfileMenu(TProfileMenu& menu, const Catalogue& catalogue, const Settings& settings);
// The submenu of a top-level entry (null when the menu is not built).
TProfileMenu* ProfileSubmenu(TProfileMenu& menu, ProfileMenuRoot root);
// Recent submenu made anew from the slots.
void RebuildRecentSubmenu(TProfileMenu& menu, const Catalogue& catalogue, const Settings& settings);
// User Defined submenu made anew from the linked User.ini sections ("U").
void RebuildUserDefinedSubmenu(TProfileMenu& menu, const Catalogue& catalogue);

}  // namespace tessary
