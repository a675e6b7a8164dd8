// Shared colours and drawing helpers of the picture generator.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <functional>
#include <vector>

namespace art {

// The palette every picture is painted from.
namespace pal {
inline const QColor navy{20, 54, 90};         // brand, dark
inline const QColor navyLight{44, 84, 128};
inline const QColor blue{40, 118, 212};       // brand, primary (matches the menu highlight)
inline const QColor blueDark{28, 92, 172};
inline const QColor teal{25, 179, 172};       // brand, secondary
inline const QColor tealDark{14, 138, 133};
inline const QColor orange{247, 147, 30};     // warm accent
inline const QColor orangeDark{214, 112, 12};
inline const QColor ink{29, 43, 58};          // dark text and glyphs
inline const QColor slate{96, 112, 130};
inline const QColor line{184, 196, 207};      // hairlines and outlines
inline const QColor surface{244, 247, 250};
inline const QColor surfaceDark{226, 233, 240};
inline const QColor menu{248, 248, 248};      // background of the profile menu's icon column
inline const QColor white{255, 255, 255};
inline const QColor gold{255, 196, 42};
inline const QColor red{222, 68, 55};
inline const QColor green{46, 164, 79};
inline const QColor purple{124, 86, 214};
inline const QColor graphite{43, 52, 64};     // device bodies
inline const QColor graphiteEdge{24, 30, 38};
inline const QColor silver{214, 221, 228};
inline const QColor silverEdge{137, 151, 166};
} // namespace pal

QColor mix(const QColor &a, const QColor &b, double t);
QColor withAlpha(QColor c, int alpha);

QImage newImage(int width, int height);

// A painter with antialiasing switched on.
struct Painter : QPainter {
    explicit Painter(QImage *image);
};

// Filled rounded rectangle with a crisp one-pixel outline drawn inside it.
void slab(QPainter &p, const QRectF &r, double radius, const QColor &outline, const QColor &fill);
// Same with a vertical gradient fill.
void slabGradient(QPainter &p, const QRectF &r, double radius, const QColor &outline,
                  const QColor &top, const QColor &bottom);
void fillRounded(QPainter &p, const QRectF &r, double radius, const QBrush &brush);
void fillRect(QPainter &p, const QRectF &r, const QBrush &c);

QLinearGradient vertical(const QRectF &r, const QColor &top, const QColor &bottom);

// Right-pointing triangle inside r.
void playTriangle(QPainter &p, const QRectF &r, const QColor &c);
// A pair of beamed notes inside r.
void notes(QPainter &p, const QRectF &r, const QColor &c);
// A single eighth note inside r.
void note(QPainter &p, const QRectF &r, const QColor &c);

enum class ScreenContent { Blank, Play, Note, Apps, Text };
// A device screen: brand gradient, content glyph and a soft gloss.
void screen(QPainter &p, const QRectF &r, ScreenContent content, double radius = 0.0);

// Pixel font for the small badges: capital letters, digits, "/" "+" "-" ".".
int pixelTextWidth(const QString &text);
void pixelText(QPainter &p, int x, int y, const QString &text, const QColor &c);
constexpr int pixelTextHeight = 5;

// A rounded tag with centred pixel-font text, as on the format pictures.
void tag(QPainter &p, const QRect &r, const QColor &fill, const QString &text,
         const QColor &textColour = pal::white);

// The product mark: a play shape split into three tiles (white, teal, orange).
void brandMark(QPainter &p, const QRectF &r, bool withTrail);
// The application icon at any size.
QImage appIcon(int size);

// Writes one picture below the output folder, creating folders; counts what was written.
struct Writer {
    QString root;
    std::vector<QString> written;
    void save(const QImage &image, const QString &relativePath);
};

void writeProfileIcons(Writer &out, const QString &sheetPath);
void writeInterfacePictures(Writer &out);

} // namespace art
