#include "profiles/ui/profile_menu.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QTimer>

#include "core/settings.h"
#include "profiles/ui/pictures.h"
#include "profiles/ui/recent_profiles.h"

namespace tessary {
namespace {

const char* const kRootCaptions[4] = {"Recent", "Common Video", "Common Audio", "User Defined"};

const QColor kMenuBack(248, 248, 248);
const QColor kMenuText(40, 61, 81);
const QColor kHot(40, 118, 212);
const QColor kProfileHot(199, 211, 216);

QFont MenuFont(bool bold) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    if (bold) {
        font.setBold(true);
        font.setUnderline(true);
    }
    return font;
}

// Gives every entry of a profile menu the size its menu measures for it.
class ProfileMenuStyle final : public QProxyStyle {
public:
    ProfileMenuStyle() : QProxyStyle(nullptr) {}

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        if (type == CT_MenuItem) {
            if (const auto* menu = qobject_cast<const TProfileMenu*>(widget)) {
                if (menu->measuring()) return menu->MYMeasureItem(menu->measuring());
            }
        }
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        // A long submenu scrolls, as menus taller than the screen do on the
        // desktop, instead of breaking into columns (see TProfileMenu::
        // hideEvent for the moment it does not).
        if (hint == SH_Menu_Scrollable) {
            const auto* menu = qobject_cast<const TProfileMenu*>(widget);
            return menu && menu->resettingScroll() ? 0 : 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        switch (metric) {
            case PM_MenuHMargin:
            case PM_MenuVMargin:
            case PM_MenuPanelWidth:
                return 1;
            default:
                return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
};

QStyle* MenuStyle() {
    // Shared by every profile menu for the life of the process.
    static ProfileMenuStyle* style = new ProfileMenuStyle();
    return style;
}

int CatalogueIndexOf(const QAction* action, char* letter = nullptr) {
    MenuIdentifier id;
    if (!ParseMenuIdentifier(TProfileMenu::Identifier(action).toStdString(), &id)) return -1;
    if (letter) *letter = id.letter;
    return id.letter == 'R' ? -1 : id.number;
}

QPixmap ProfileIcon(const std::string& name) {
    if (name.empty()) return {};
    return ProgramPicture(QStringLiteral("profiles/") + QString::fromStdString(name) + QStringLiteral(".png"));
}

}  // namespace

TProfileMenu::TProfileMenu(std::shared_ptr<ProfileMenuState> state, QWidget* parent)
    : QMenu(parent), state_(std::move(state)) {
    setStyle(MenuStyle());
    setFont(MenuFont(false));
}

QString TProfileMenu::Identifier(const QAction* action) {
    return action ? action->data().toString() : QString();
}

void TProfileMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
    QMenu::initStyleOption(option, action);
    // The menu asks its style for an entry's size right after this call.
    measuring_ = action;
}

QSize TProfileMenu::MYMeasureItem(const QAction* action) const {
    const int k = CatalogueIndexOf(action);
    if (k < 0) return {kTopLevelEntryWidth, kTopLevelEntryHeight};
    const Catalogue* catalogue = state_->catalogue;
    const std::string description =
        catalogue && catalogue->IsValidIndex(k) ? catalogue->Profile(k).Description : std::string();
    return {kProfileEntryWidth, ProfileEntryHeight(description)};
}

void TProfileMenu::MYDrawItem(const QAction* action, QPainter& canvas, const QRect& rect, bool selected) {
    const QString caption = action->text().remove(QLatin1Char('&'));
    const int k = CatalogueIndexOf(action);
    canvas.save();
    if (k < 0) {
        // Top-level entry.
        const int position = actions().indexOf(const_cast<QAction*>(action));
        canvas.fillRect(rect, selected ? kHot : kMenuBack);
        canvas.setFont(MenuFont(false));
        canvas.setPen(selected ? QColor(Qt::white) : kMenuText);
        const QFontMetrics metrics(canvas.font());
        canvas.drawText(QPoint(rect.left() + 25, rect.top() + 6 + metrics.ascent()), caption);
        canvas.fillRect(QRect(rect.left(), rect.top(), 22, rect.height()), kMenuBack);
        if (position >= 0 && position < 4) canvas.drawPixmap(rect.left() + 4, rect.top() + 4, state_->rootPictures[static_cast<std::size_t>(position)]);
        // Opening the last used submenu by itself, once per press on the bar.
        if (state_->autoOpen && Identifier(action) == state_->lastClickRoot && action->menu()) {
            state_->autoOpen = false;
            QAction* entry = const_cast<QAction*>(action);
            QTimer::singleShot(0, this, [this, entry] {
                if (isVisible() && actions().contains(entry)) setActiveAction(entry);
            });
        }
    } else {
        const Catalogue* catalogue = state_->catalogue;
        const bool valid = catalogue && catalogue->IsValidIndex(k);
        // The last chosen entry: its submenu's top-level identifier and its
        // position match "LastClick".
        bool lastChosen = false;
        if (QAction* owner = menuAction(); owner && !state_->lastClickRoot.isEmpty()) {
            lastChosen = Identifier(owner) == state_->lastClickRoot &&
                         actions().indexOf(const_cast<QAction*>(action)) == state_->lastClickSubitem;
        }
        QColor back = kMenuBack;
        QColor text = kMenuText;
        if (selected) back = kProfileHot;
        else if (lastChosen) back = kHot, text = Qt::white;
        canvas.fillRect(rect, back);
        canvas.setPen(text);
        canvas.setFont(MenuFont(true));
        const QFontMetrics bold(canvas.font());
        canvas.drawText(QPoint(rect.left() + 43, rect.top() + bold.ascent()), caption);
        canvas.fillRect(QRect(rect.left(), rect.top(), 40, rect.height()), kMenuBack);
        if (valid) canvas.drawPixmap(rect.left() + 4, rect.top(), ProfileIcon(catalogue->Profile(k).Icon));
        if (valid) {
            canvas.setFont(MenuFont(false));
            const QString description =
                QString::fromStdString(catalogue->Profile(k).Description).remove(QLatin1Char('&'));
            const QRect box(QPoint(rect.left() + 43, rect.top() + 15), QPoint(rect.right() - 5, rect.bottom() - 15));
            canvas.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextDontClip, description);
        }
    }
    canvas.restore();
}

void TProfileMenu::paintEvent(QPaintEvent* event) {
    QPainter canvas(this);
    canvas.setClipRegion(event->region());
    canvas.fillRect(rect(), kMenuBack);
    for (QAction* action : actions()) {
        const QRect area = actionGeometry(action);
        if (!action->isVisible() || !area.isValid() || !event->region().intersects(area)) continue;
        MYDrawItem(action, canvas, area, action == activeAction());
    }
    canvas.setPen(QColor(170, 180, 190));
    canvas.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TProfileMenu::hideEvent(QHideEvent* event) {
    QMenu::hideEvent(event);
    // QMenu keeps a scrolled menu's offset after it hides and lays its
    // entries out again with that offset until it is shown again. A parent
    // menu places a submenu by where the submenu's first entry lies before
    // showing it, so a submenu closed while scrolled down would open far
    // below its parent, off the screen. A style change while the style
    // says "not scrollable" drops QMenu's scroll state; the second one
    // gives the menu a fresh one at the top, and both lay it out afresh.
    resettingScroll_ = true;
    QEvent dropScrolling(QEvent::StyleChange);
    QCoreApplication::sendEvent(this, &dropScrolling);
    resettingScroll_ = false;
    QEvent scrollFromTheTop(QEvent::StyleChange);
    QCoreApplication::sendEvent(this, &scrollFromTheTop);
}

QAction* TProfileMenu::AddProfileEntry(char letter, int k, const QString& caption) {
    QAction* entry = addAction(caption);
    const QString id = QString(QLatin1Char(letter)) + QString::number(k);
    entry->setData(id);
    entry->setObjectName(id);
    // Every profile entry reports to the root menu.
    connect(entry, &QAction::triggered, this, [this, entry] {
        QWidget* root = this;
        while (auto* owner = qobject_cast<TProfileMenu*>(root->parentWidget())) root = owner;
        emit static_cast<TProfileMenu*>(root)->profileChosen(entry);
    });
    return entry;
}

TProfileMenu* ProfileSubmenu(TProfileMenu& menu, ProfileMenuRoot root) {
    const auto entries = menu.actions();
    if (root >= entries.size()) return nullptr;
    return qobject_cast<TProfileMenu*>(entries[root]->menu());
}

namespace {
QString ProfileCaption(const Catalogue& catalogue, int k) {
    return QString::fromStdString(catalogue.Profile(k).Name);
}
}  // namespace

void RebuildRecentSubmenu(TProfileMenu& menu, const Catalogue& catalogue, const Settings& settings) {
    TProfileMenu* recent = ProfileSubmenu(menu, RootRecent);
    if (!recent) return;
    recent->clear();
    for (int k : RecentProfileIndices(settings, catalogue.size())) {
        recent->AddProfileEntry('H', k, ProfileCaption(catalogue, k));
    }
}

void RebuildUserDefinedSubmenu(TProfileMenu& menu, const Catalogue& catalogue) {
    TProfileMenu* user = ProfileSubmenu(menu, RootUser);
    if (!user) return;
    user->clear();
    for (const UserProfileEntry& entry : catalogue.UserDefinedEntries()) {
        if (!catalogue.IsValidIndex(entry.index)) continue;
        user->AddProfileEntry('U', entry.index, QString::fromStdString(entry.name));
    }
}

void BuildProfileMenu(TProfileMenu& menu, const Catalogue& catalogue, const Settings& settings) {
    // Old submenus go with their entries.
    for (QAction* entry : menu.actions()) {
        if (QMenu* submenu = entry->menu()) submenu->deleteLater();
    }
    menu.clear();
    menu.state().catalogue = &catalogue;
    for (int n = 0; n < 4; ++n) {
        auto* submenu = new TProfileMenu(menu.sharedState(), &menu);
        const QString id = QStringLiteral("R") + QString::number(n);
        submenu->setObjectName(QStringLiteral("PROMenu_") + id);
        QAction* entry = submenu->menuAction();
        entry->setText(QString::fromLatin1(kRootCaptions[n]));
        entry->setData(id);
        entry->setObjectName(id);
        menu.addAction(entry);
        if (n == RootRecent) continue;
        for (int k = 0; k < catalogue.size(); ++k) {
            if (catalogue.Profile(k).Category == n) submenu->AddProfileEntry('C', k, ProfileCaption(catalogue, k));
        }
    }
    RebuildRecentSubmenu(menu, catalogue, settings);
    // Pictures of the top-level entries.
    for (std::size_t n = 0; n < 4; ++n) {
        menu.state().rootPictures[n] = ProgramPicture(QStringLiteral("rootpro_%1.png").arg(n));
    }
}

}  // namespace tessary
