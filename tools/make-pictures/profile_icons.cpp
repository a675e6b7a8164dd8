// The 73 profile pictures of the profile menu: device silhouettes and format sheets.
#include "paint.h"

#include <QFont>
#include <QFontMetrics>

#include <cmath>

namespace art {
namespace {

using Draw = std::function<void(QPainter &)>;

// One entry of the catalogue: name becomes both the file name under profiles/ and the label on the
// contact sheet, width is the pixel width of the image (its height is 32), and draw paints the
// picture onto a painter set up for that image.
struct ProfileIcon {
    QString name;
    int width;
    Draw draw;
};

// Shorthand for QRectF so the long drawing lists below stay readable.
QRectF R(double x, double y, double w, double h) { return QRectF(x, y, w, h); }

// Filled circle with no outline; save and restore keep the pen and brush set here from leaking
// into whatever the caller draws next.
void dot(QPainter &p, double cx, double cy, double radius, const QColor &c)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(cx, cy), radius, radius);
    p.restore();
}

// Unfilled circle whose stroke is centred on the radius, so a width of 1.2 spreads 0.6 inside and
// 0.6 outside the circle.
void ring(QPainter &p, double cx, double cy, double radius, double width, const QColor &c)
{
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c, width));
    p.drawEllipse(QPointF(cx, cy), radius, radius);
    p.restore();
}

// ---------------------------------------------------------------- format sheets

enum class Glyph { Play, Note, Wave, Hd, Flash };

// Outline of a sheet of paper: each corner is rounded by a one-pixel quadratic curve, except the
// top right, which is cut diagonally by fold. For the page (6, 1, 20, 30) with fold 6, the cut
// runs from (20, 1) to (26, 7), because QRectF::right() is x plus width.
QPainterPath pagePath(const QRectF &r, double fold)
{
    QPainterPath path;
    path.moveTo(r.left(), r.top() + 1);
    path.quadTo(r.left(), r.top(), r.left() + 1, r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom() - 1);
    path.quadTo(r.right(), r.bottom(), r.right() - 1, r.bottom());
    path.lineTo(r.left() + 1, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - 1);
    path.closeSubpath();
    return path;
}

// Seven one-pixel bars on a two-pixel pitch, so the glyph is 13 px wide. Each bar's height is its
// table value in tenths of height, rounded down by integer division, and it is centred vertically.
// With height 11, the value 3 gives 33 / 10 = 3 px, placed (11 - 3) / 2 = 4 px below y.
void waveGlyph(QPainter &p, int x, int y, int height, const QColor &c)
{
    const int bars[] = {3, 7, 10, 6, 9, 4, 2};
    for (int i = 0; i < 7; ++i) {
        const int h = bars[i] * height / 10;
        fillRounded(p, R(x + i * 2, y + (height - h) / 2.0, 1, h), 0, c);
    }
}

// Paints a format picture on fixed 32 px coordinates: a page from x 6 to 26 and y 1 to 31, a glyph
// in its upper half, and a coloured tag holding text near the bottom.
void sheet(QPainter &p, const QColor &colour, Glyph glyph, const QString &text)
{
    const QRectF page(6, 1, 20, 30);
    const double fold = 6;
    // The page is filled in the edge colour first; the inner path, inset by one pixel, then covers
    // all of it except a one-pixel outline.
    p.fillPath(pagePath(page, fold), pal::silverEdge);
    // The fold shrinks by half a pixel so that the inset diagonal stays roughly one pixel inside
    // the outer one.
    QPainterPath inner = pagePath(page.adjusted(1, 1, -1, -1), fold - 0.5);
    p.fillPath(inner, vertical(page, pal::white, QColor(236, 241, 246)));
    // Folded corner.
    QPainterPath corner;
    // The flap is a right triangle under the diagonal cut, with its right angle at (20, 7). The
    // lighter triangle after it is inset so that an edge-coloured border remains around it.
    corner.moveTo(page.right() - fold, page.top());
    corner.lineTo(page.right() - fold, page.top() + fold);
    corner.lineTo(page.right(), page.top() + fold);
    corner.closeSubpath();
    p.fillPath(corner, pal::silverEdge);
    QPainterPath cornerInner;
    cornerInner.moveTo(page.right() - fold + 1, page.top() + 1.5);
    cornerInner.lineTo(page.right() - fold + 1, page.top() + fold - 1);
    cornerInner.lineTo(page.right() - 1.5, page.top() + fold - 1);
    cornerInner.closeSubpath();
    p.fillPath(cornerInner, QColor(222, 229, 236));

    // Each glyph is placed by hand inside the page's upper area, roughly y 4 to 17, so it clears
    // the tag that starts at y 19.
    switch (glyph) {
    case Glyph::Play:
        // Play glyph: a coloured disc with a white triangle set slightly right of the disc's
        // centre.
        dot(p, 15.5, 10.5, 5.5, colour);
        playTriangle(p, R(14, 8, 4, 5), pal::white);
        break;
    case Glyph::Note:
        notes(p, R(10, 5, 11, 11), colour);
        break;
    case Glyph::Wave:
        waveGlyph(p, 9, 5, 11, colour);
        break;
    case Glyph::Flash: {
        // A six-point lightning bolt, filled in the format colour.
        QPainterPath bolt;
        bolt.moveTo(17, 4);
        bolt.lineTo(11, 11);
        bolt.lineTo(15, 11);
        bolt.lineTo(13, 17);
        bolt.lineTo(20, 9);
        bolt.lineTo(16, 9);
        bolt.closeSubpath();
        p.fillPath(bolt, colour);
        break;
    }
    case Glyph::Hd: {
        // A gold plate with a one-pixel lighter strip along its top edge and "HD" in the pixel
        // font on top.
        fillRounded(p, R(8, 6, 14, 9), 2, pal::gold);
        fillRect(p, R(9, 6, 12, 1), mix(pal::gold, pal::white, 0.45));
        pixelText(p, 12, 8, QStringLiteral("HD"), pal::ink);
        break;
    }
    }
    // The tag is at least 20 px wide, which matches the page, and otherwise the text width plus 6
    // px of padding. It is centred on x = 16: a width of 20 gives left 6, and a width of 25 gives
    // 16 - 13 = 3, so longer labels stick out past both sides of the page.
    const int w = std::max(20, pixelTextWidth(text) + 6);
    const int left = 16 - (w + 1) / 2;
    tag(p, QRect(left, 19, w, 9), colour, text);
}

// Each factory captures the colour and the text by value, so the returned drawing stays valid
// after the catalogue function has returned.
Draw video(const QColor &c, const QString &text) { return [=](QPainter &p) { sheet(p, c, Glyph::Play, text); }; }
Draw hd(const QColor &c, const QString &text) { return [=](QPainter &p) { sheet(p, c, Glyph::Hd, text); }; }
Draw audio(const QColor &c, const QString &text) { return [=](QPainter &p) { sheet(p, c, Glyph::Note, text); }; }
Draw lossless(const QColor &c, const QString &text) { return [=](QPainter &p) { sheet(p, c, Glyph::Wave, text); }; }

// ---------------------------------------------------------------- devices

// Slab body with a vertical sheen.
void body(QPainter &p, const QRectF &r, double radius, const QColor &edge, const QColor &fill)
{
    // The gradient runs from a lighter top, mixed from fill and white at 0.18, down to the plain
    // fill, and slabGradient adds the edge outline.
    slabGradient(p, r, radius, edge, mix(fill, pal::white, 0.18), fill);
}

void darkBody(QPainter &p, const QRectF &r, double radius) { body(p, r, radius, pal::graphiteEdge, pal::graphite); }
void silverBody(QPainter &p, const QRectF &r, double radius) { body(p, r, radius, pal::silverEdge, pal::silver); }

// A music player with a click wheel.
void wheelPlayer(QPainter &p, const QRectF &b, double radius, const QColor &edge, const QColor &fill,
                 const QRectF &scr, ScreenContent content, QPointF wheel, double wheelR,
                 const QColor &wheelFill, const QColor &wheelEdge, const QColor &centre)
{
    // Layers in order: the body, a translucent dark bezel one pixel larger than the screen on
    // every side, then the screen. The wheel is three concentric discs: the edge colour at wheelR,
    // the wheel fill one pixel smaller so a one-pixel rim shows, and a centre button at 38 % of
    // wheelR (6.5 gives 5.5 and about 2.5).
    body(p, b, radius, edge, fill);
    fillRounded(p, scr.adjusted(-1, -1, 1, 1), 1.5, withAlpha(pal::graphiteEdge, 160));
    screen(p, scr, content, 0.5);
    dot(p, wheel.x(), wheel.y(), wheelR, wheelEdge);
    dot(p, wheel.x(), wheel.y(), wheelR - 1, wheelFill);
    dot(p, wheel.x(), wheel.y(), wheelR * 0.38, centre);
}

// Bare slab phone; callers add the home button or other details afterwards, on top.
void touchPhone(QPainter &p, const QRectF &b, double radius, const QColor &edge, const QColor &fill,
                const QRectF &scr, ScreenContent content)
{
    body(p, b, radius, edge, fill);
    screen(p, scr, content);
}

// Key k of row r starts at x + k(keyW + gapX), y + r(keyH + gapY). With 6 columns of 2 px keys and
// a 1 px gap, the keys start at x, x+3, … x+15; with 1 px rows and a 2 px gap, the rows start at
// y, y+3, y+6, y+9.
void keyGrid(QPainter &p, int x, int y, int cols, int rows, int keyW, int keyH, int gapX, int gapY,
             const QColor &c)
{
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < cols; ++k)
            fillRect(p, R(x + k * (keyW + gapX), y + r * (keyH + gapY), keyW, keyH), c);
}

// Plus sign made of a 2×6 bar and a 6×2 bar crossing at (cx, cy); it is 6 px across in each
// direction.
void dpad(QPainter &p, int cx, int cy, const QColor &c)
{
    fillRect(p, R(cx - 1, cy - 3, 2, 6), c);
    fillRect(p, R(cx - 3, cy - 1, 6, 2), c);
}

// Controller shape: a rounded bar covering 84 % of the width and 62 % of the height, joined to two
// grip ellipses that are 34 % wide and run from 15 % down to the bottom. Winding fill makes the
// overlaps count as inside, and simplified() merges the three shapes into one outline before
// filling.
void gamepad(QPainter &p, const QRectF &r, const QColor &fill, const QColor &edge, const QColor &accent)
{
    QPainterPath pad;
    const double w = r.width(), h = r.height();
    pad.addRoundedRect(R(r.left() + w * 0.08, r.top(), w * 0.84, h * 0.62), h * 0.3, h * 0.3);
    pad.addEllipse(R(r.left(), r.top() + h * 0.15, w * 0.34, h * 0.85));
    pad.addEllipse(R(r.right() - w * 0.34, r.top() + h * 0.15, w * 0.34, h * 0.85));
    pad.setFillRule(Qt::WindingFill);
    p.fillPath(pad.simplified(), edge);
    // The same shape is built again inside a rectangle inset by one pixel and filled with a
    // gradient, which leaves a one-pixel outline in the edge colour.
    QPainterPath inner;
    const QRectF q = r.adjusted(1, 1, -1, -1);
    const double iw = q.width(), ih = q.height();
    inner.addRoundedRect(R(q.left() + iw * 0.08, q.top(), iw * 0.84, ih * 0.62), ih * 0.3, ih * 0.3);
    inner.addEllipse(R(q.left(), q.top() + ih * 0.15, iw * 0.34, ih * 0.85));
    inner.addEllipse(R(q.right() - iw * 0.34, q.top() + ih * 0.15, iw * 0.34, ih * 0.85));
    inner.setFillRule(Qt::WindingFill);
    p.fillPath(inner.simplified(), vertical(q, mix(fill, pal::white, 0.2), fill));
    // Sticks, pad and buttons.
    const double cy = r.top() + h * 0.36;
    // For r = (5, 16, 22, 14): cy = 21.04, the pad sits at (10, 21) after truncation, and the
    // buttons form a diamond around x ≈ 21.06. The top button takes the accent colour and the
    // other three are translucent white.
    dpad(p, static_cast<int>(r.left() + w * 0.24), static_cast<int>(cy + 0.5), withAlpha(pal::white, 200));
    dot(p, r.right() - w * 0.27, cy - 1.5, 1.0, accent);
    dot(p, r.right() - w * 0.27, cy + 1.5, 1.0, withAlpha(pal::white, 200));
    dot(p, r.right() - w * 0.27 - 2, cy, 1.0, withAlpha(pal::white, 200));
    dot(p, r.right() - w * 0.27 + 2, cy, 1.0, withAlpha(pal::white, 200));
}

// Builds the list in the order the pictures are written and laid out on the contact sheet. Each
// picture is drawn on a 32 px tall canvas whose width defaults to 32.
std::vector<ProfileIcon> catalogue()
{
    using SC = ScreenContent;
    std::vector<ProfileIcon> icons;
    // The helper appends to icons by reference; names are plain ASCII, so Latin-1 conversion is
    // enough.
    auto add = [&](const char *name, Draw d, int width = 32) {
        icons.push_back({QString::fromLatin1(name), width, std::move(d)});
    };

    // Video containers.
    const QColor cMp4 = pal::blue, cAvi(124, 86, 214), cWmv(30, 150, 90), cMov(82, 96, 112);
    const QColor cFlv(222, 68, 55), cF4v(196, 40, 110), cMkv(20, 150, 140), cMpg(63, 81, 181);
    const QColor cVob(141, 100, 74), cAsf(0, 131, 143), c3gp = pal::orangeDark, cTs(69, 90, 100);
    add("ICON3GP", video(c3gp, "3GP"));
    add("ICON3GP2", video(c3gp, "3GP2"));
    add("ICONASF", video(cAsf, "ASF"));
    add("ICONAVI", video(cAvi, "AVI"));
    add("ICONF4V", video(cF4v, "F4V"));
    add("ICONFLV", video(cFlv, "FLV"));
    add("ICONM4V", video(QColor(94, 53, 177), "M4V"));
    add("ICONMKV", video(cMkv, "MKV"));
    add("ICONWEBM", video(QColor(56, 142, 60), "WEBM"));
    add("ICONMOV", video(cMov, "MOV"));
    add("ICONMP4", video(cMp4, "MP4"));
    add("ICONMPEG1", video(cMpg, "MPEG1"));
    add("ICONMPEG2", video(cMpg, "MPEG2"));
    add("ICONVOB", video(cVob, "VOB"));
    add("ICONWMV", video(cWmv, "WMV"));
    // No factory exists for the flash glyph, so this entry calls sheet directly.
    add("ICONSWF", [](QPainter &p) { sheet(p, QColor(214, 67, 21), Glyph::Flash, "SWF"); });
    add("ICONHDASF", hd(cAsf, "ASF"));
    add("ICONHDAVI", hd(cAvi, "AVI"));
    add("ICONHDMOV", hd(cMov, "MOV"));
    add("ICONHDMP4", hd(cMp4, "MP4"));
    add("ICONHDMPG", hd(cMpg, "MPG"));
    add("ICONHDTS", hd(cTs, "TS"));
    add("ICONHDVOB", hd(cVob, "VOB"));
    add("ICONHDWMV", hd(cWmv, "WMV"));

    // Audio formats: notes for lossy ones, a waveform for lossless ones.
    add("ICONMP3", audio(QColor(229, 150, 0), "MP3"));
    add("ICONAAC", audio(QColor(239, 108, 0), "AAC"));
    add("ICONAC3", audio(QColor(84, 110, 122), "AC3"));
    add("ICONM4A", audio(QColor(142, 36, 170), "M4A"));
    add("ICONMKA", audio(QColor(46, 125, 50), "MKA"));
    add("ICONOGG", audio(QColor(85, 139, 47), "OGG"));
    add("ICONWMA", audio(QColor(0, 105, 92), "WMA"));
    add("ICONMP2", audio(QColor(191, 54, 12), "MP2"));
    add("ICONOPUS", audio(QColor(2, 119, 189), "OPUS"));
    add("ICONWAV", lossless(QColor(21, 101, 192), "WAV"));
    add("ICONFLAC", lossless(QColor(0, 131, 143), "FLAC"));
    add("ICONAPE", lossless(QColor(109, 76, 65), "APE"));
    add("ICONAIFF", lossless(QColor(173, 20, 87), "AIFF"));
    add("ICONWV", lossless(QColor(69, 39, 160), "WV"));
    add("ICONTTA", lossless(QColor(130, 119, 23), "TTA"));

    // Music and video players.
    add("ICONIPODCLASSIC", [](QPainter &p) {
        // The body spans x 7 to 25, centred on the 32 px canvas. The screen fills the top, and the
        // wheel is centred at (16, 22.5) with radius 6.5, which leaves 2 px of body below it.
        wheelPlayer(p, R(7, 1, 18, 30), 3.5, pal::silverEdge, QColor(232, 236, 240), R(9, 3, 14, 11),
                    SC::Text, {16, 22.5}, 6.5, pal::white, pal::line, QColor(214, 221, 228));
    });
    add("ICONIPODVIDEO", [](QPainter &p) {
        wheelPlayer(p, R(7, 1, 18, 30), 3.5, pal::graphiteEdge, pal::graphite, R(9, 3, 14, 11),
                    SC::Play, {16, 22.5}, 6.5, QColor(70, 80, 92), QColor(110, 122, 136), pal::graphite);
    });
    add("ICONIPODNANO", [](QPainter &p) {
        // The narrower nano body spans x 10 to 22 and uses a smaller 4.5 px wheel. The D variant
        // below has a taller screen and moves the wheel down by one pixel to fit it.
        wheelPlayer(p, R(10, 1, 12, 30), 3, QColor(160, 30, 80), QColor(226, 70, 128), R(12, 3, 8, 9),
                    SC::Note, {16, 21.5}, 4.5, pal::white, QColor(250, 190, 215), QColor(226, 70, 128));
    });
    add("ICONIPODNANOD", [](QPainter &p) {
        wheelPlayer(p, R(10, 1, 12, 30), 3, QColor(20, 90, 160), QColor(52, 140, 228), R(12, 3, 8, 12),
                    SC::Play, {16, 23.5}, 4.5, pal::white, QColor(190, 220, 250), QColor(52, 140, 228));
    });
    add("ICONIPODTOUCH", [](QPainter &p) {
        touchPhone(p, R(8, 1, 16, 30), 3.5, pal::silverEdge, pal::silver, R(10, 5, 12, 20), SC::Note);
        // Home button: a ring made of a 1.6 px disc in the edge colour covered by a 0.8 px disc in
        // the body colour.
        dot(p, 16, 27.5, 1.6, pal::silverEdge);
        dot(p, 16, 27.5, 0.8, pal::silver);
    });
    add("ICONIPODTOUCHB", [](QPainter &p) {
        touchPhone(p, R(8, 1, 16, 30), 3.5, pal::graphiteEdge, pal::graphite, R(10, 5, 12, 20), SC::Play);
        dot(p, 16, 27.5, 1.6, QColor(110, 122, 136));
        dot(p, 16, 27.5, 0.8, pal::graphite);
    });
    add("ICONZUNE", [](QPainter &p) {
        body(p, R(8, 1, 16, 30), 3.5, QColor(60, 40, 24), QColor(118, 82, 52));
        screen(p, R(10, 3, 12, 14), SC::Play);
        // A rounded square pad under the screen, flanked by two small buttons.
        slab(p, R(12, 19, 8, 8), 3, QColor(70, 48, 30), QColor(150, 110, 76));
        dot(p, 10.5, 28.5, 0.9, QColor(200, 170, 140));
        dot(p, 21.5, 28.5, 0.9, QColor(200, 170, 140));
    });
    add("ICONWALKMAN", [](QPainter &p) {
        // A slim player with its earphones.
        p.save();
        p.setPen(QPen(pal::slate, 1.0));
        p.setBrush(Qt::NoBrush);
        QPainterPath cord;
        cord.moveTo(14.5, 3);
        cord.cubicTo(14.5, 0, 22, 0, 24, 6);
        cord.moveTo(14.5, 3);
        cord.cubicTo(15, -1, 30, 2, 28, 12);
        p.drawPath(cord);
        p.restore();
        // The buds cover the two cord ends, at about (24, 6) and (28, 12).
        dot(p, 24, 7.5, 2.3, pal::graphite);
        dot(p, 28, 13.5, 2.3, pal::graphite);
        body(p, R(7, 4, 14, 27), 3.5, QColor(150, 30, 30), QColor(206, 54, 48));
        screen(p, R(9, 6, 10, 10), SC::Note);
        // The control is a ring with a dot in the middle, both centred at (16, 23.5).
        ring(p, 14, 23.5, 3.5, 1.2, QColor(255, 210, 205));
        dot(p, 14, 23.5, 1.2, QColor(255, 210, 205));
    });
    add("ICONARCHOS", [](QPainter &p) {
        // Landscape player: a dark inset behind a wide screen, with three buttons stacked in the
        // spare strip on the right.
        body(p, R(1, 7, 30, 18), 3.5, pal::silverEdge, QColor(190, 198, 208));
        fillRounded(p, R(2, 8, 24, 16), 2, pal::graphite);
        screen(p, R(3, 9, 22, 14), SC::Play);
        for (int y : {11, 16, 21})
            dot(p, 28.5, y, 1.1, pal::graphite);
    });
    add("ICONIRIVER", [](QPainter &p) {
        body(p, R(8, 2, 16, 28), 5, pal::line, QColor(246, 248, 250));
        screen(p, R(10, 5, 12, 12), SC::Note, 1);
        ring(p, 16, 23.5, 3.6, 1.0, pal::silverEdge);
        // Steps of π/2 place four dots on the ring at 0°, 90°, 180° and 270°, for example (19.6,
        // 23.5) and (16, 27.1).
        for (int i = 0; i < 4; ++i) {
            const double a = i * M_PI / 2;
            dot(p, 16 + 3.6 * std::cos(a), 23.5 + 3.6 * std::sin(a), 0.9, pal::slate);
        }
        dot(p, 16, 23.5, 1.5, pal::blue);
    });
    add("ICONZEN", [](QPainter &p) {
        darkBody(p, R(6, 3, 20, 26), 3.5);
        screen(p, R(8, 5, 16, 13), SC::Play);
        slab(p, R(14, 20, 4, 8), 2, pal::graphiteEdge, QColor(92, 104, 118));
        dot(p, 10.5, 24, 1.2, QColor(120, 132, 146));
        dot(p, 21.5, 24, 1.2, QColor(120, 132, 146));
    });
    add("ICONAV", [](QPainter &p) {
        // A television with an A/V badge.
        darkBody(p, R(2, 3, 28, 20), 2);
        screen(p, R(4, 5, 24, 15), SC::Play);
        fillRect(p, R(14, 23, 4, 3), pal::graphite);
        fillRounded(p, R(8, 26, 16, 2), 1, pal::graphite);
        tag(p, QRect(19, 22, 12, 9), pal::orangeDark, QStringLiteral("AV"));
    });
    add("ICONDV", [](QPainter &p) {
        // Camcorder with a flip-out screen.
        darkBody(p, R(2, 12, 20, 13), 3);
        body(p, R(21, 13, 7, 11), 1, pal::silverEdge, pal::silver);
        dot(p, 28, 18.5, 3.6, pal::graphiteEdge);
        dot(p, 28, 18.5, 2.6, QColor(40, 90, 160));
        dot(p, 27.3, 17.6, 0.9, withAlpha(pal::white, 170));
        fillRounded(p, R(4, 5, 12, 8), 1, pal::graphiteEdge);
        screen(p, R(5, 6, 10, 6), SC::Play);
        dot(p, 19, 15, 1, pal::red);
        tag(p, QRect(3, 26, 14, 7), pal::blue, QStringLiteral("DV"));
    });
    add("ICONYTB", [](QPainter &p) {
        // A web page playing a video: what goes to a video-sharing site.
        slab(p, R(2, 4, 28, 25), 2.5, pal::silverEdge, pal::white);
        fillRect(p, R(3, 5, 26, 4), pal::surfaceDark);
        dot(p, 5.5, 7, 1, pal::red);
        dot(p, 8.5, 7, 1, pal::gold);
        dot(p, 11.5, 7, 1, pal::green);
        fillRounded(p, R(14, 6, 13, 2), 1, pal::white);
        fillRounded(p, R(6, 11, 20, 14), 3, QColor(36, 44, 56));
        dot(p, 16, 18, 4.5, pal::teal);
        playTriangle(p, R(14.5, 15.5, 4, 5), pal::white);
        fillRect(p, R(7, 26, 18, 1), pal::line);
        fillRect(p, R(7, 26, 8, 1), pal::teal);
    });

    // Tablets, handhelds and consoles.
    add("ICONIPAD", [](QPainter &p) {
        // Tablet: the same touch-phone body at 24 px wide, with an app grid on the screen and a
        // home button below it.
        touchPhone(p, R(4, 1, 24, 30), 3.5, pal::graphiteEdge, pal::graphite, R(6, 4, 20, 22), SC::Apps);
        dot(p, 16, 28.5, 1.4, QColor(110, 122, 136));
        dot(p, 16, 28.5, 0.7, pal::graphite);
    });
    add("ICONPSP", [](QPainter &p) {
        // A radius of 7.5 on a 15 px tall body makes both ends fully round. The pad sits on the
        // left and a diamond of four buttons on the right.
        darkBody(p, R(1, 9, 30, 15), 7.5);
        screen(p, R(8, 11, 16, 11), SC::Play);
        dpad(p, 4, 16, QColor(150, 160, 172));
        dot(p, 27.5, 14, 0.9, QColor(150, 160, 172));
        dot(p, 27.5, 18, 0.9, QColor(150, 160, 172));
        dot(p, 25.5, 16, 0.9, QColor(150, 160, 172));
        dot(p, 29.5, 16, 0.9, QColor(150, 160, 172));
    });
    add("ICONNDS", [](QPainter &p) {
        // Two stacked silver halves with a hinge strip between them; the lower screen is narrower
        // so the pad and buttons fit beside it.
        silverBody(p, R(4, 1, 24, 14), 2.5);
        screen(p, R(8, 3, 16, 10), SC::Play);
        fillRounded(p, R(5, 15, 22, 2), 1, pal::silverEdge);
        silverBody(p, R(4, 17, 24, 14), 2.5);
        screen(p, R(10, 19, 12, 10), SC::Apps);
        dpad(p, 7, 24, pal::slate);
        dot(p, 25, 22.5, 0.9, pal::slate);
        dot(p, 25, 25.5, 0.9, pal::slate);
    });
    add("ICONPS3", [](QPainter &p) {
        // Console on top and controller below; the controller's accent colour marks its top
        // button.
        darkBody(p, R(3, 2, 26, 13), 4);
        fillRect(p, R(6, 8, 20, 1), QColor(80, 92, 106));
        dot(p, 25, 5, 0.8, pal::blue);
        gamepad(p, R(5, 16, 22, 14), pal::graphite, pal::graphiteEdge, pal::blue);
    });
    add("ICONXBOX", [](QPainter &p) {
        body(p, R(3, 2, 26, 13), 3, pal::silverEdge, QColor(236, 240, 244));
        ring(p, 24, 8.5, 2.5, 1.2, pal::green);
        fillRect(p, R(6, 7, 12, 1), pal::line);
        gamepad(p, R(5, 16, 22, 14), QColor(70, 80, 92), pal::graphiteEdge, pal::green);
    });
    add("ICONAPPLETV", [](QPainter &p) {
        darkBody(p, R(3, 1, 26, 18), 2);
        screen(p, R(5, 3, 22, 14), SC::Play);
        fillRect(p, R(14, 19, 4, 2), pal::graphite);
        darkBody(p, R(7, 22, 18, 8), 2.5);
        fillRect(p, R(9, 23, 14, 1), QColor(90, 102, 116));
        dot(p, 22, 27, 0.8, pal::teal);
    });

    // Phones.
    add("ICONIPHONE", [](QPainter &p) {
        touchPhone(p, R(8, 1, 16, 30), 3.5, pal::graphiteEdge, pal::graphite, R(10, 5, 12, 20), SC::Apps);
        // Earpiece slot above the screen, then the home button ring.
        fillRounded(p, R(14, 2.5, 4, 1), 0.5, QColor(110, 122, 136));
        dot(p, 16, 27.5, 1.6, QColor(110, 122, 136));
        dot(p, 16, 27.5, 0.8, pal::graphite);
    });
    add("ICONANDROIDPHONE", [](QPainter &p) {
        touchPhone(p, R(8, 1, 16, 30), 3, pal::graphiteEdge, pal::graphite, R(10, 4, 12, 21), SC::Apps);
        // A green status strip over the top of the screen and three soft keys below it.
        fillRect(p, R(10, 4, 12, 2), QColor(120, 200, 60));
        for (int x : {10, 15, 20})
            fillRect(p, R(x, 27, 2, 1), QColor(150, 220, 90));
    });
    add("ICONNEXUS", [](QPainter &p) {
        touchPhone(p, R(8, 1, 16, 30), 4, pal::graphiteEdge, QColor(36, 42, 50), R(10, 4, 12, 20), SC::Apps);
        // Four small dots on either side of a centred white-and-blue button.
        for (int x : {11, 13, 19, 21})
            dot(p, x, 26, 0.6, QColor(150, 160, 172));
        dot(p, 16, 27.5, 1.6, pal::white);
        dot(p, 16, 27.5, 0.8, QColor(120, 200, 240));
    });
    add("ICONI7500", [](QPainter &p) {
        touchPhone(p, R(8, 1, 16, 30), 4.5, pal::silverEdge, pal::graphite, R(10, 5, 12, 19), SC::Apps);
        fillRounded(p, R(14, 26, 4, 2), 1, pal::silver);
        dot(p, 11.5, 27, 0.7, pal::silver);
        dot(p, 20.5, 27, 0.7, pal::silver);
    });
    add("ICONGPHONE", [](QPainter &p) {
        // The screen half slid up over a keyboard; the chin carries a trackball.
        body(p, R(5, 6, 16, 22), 2, pal::graphiteEdge, QColor(70, 80, 92));
        keyGrid(p, 6, 9, 1, 6, 2, 1, 0, 2, QColor(150, 160, 172));
        darkBody(p, R(9, 1, 16, 25), 3);
        screen(p, R(11, 3, 12, 18), SC::Apps);
        // A tapering chin below the screen half, holding a white trackball between green and red
        // buttons.
        QPainterPath chin;
        chin.moveTo(10, 25);
        chin.lineTo(24, 25);
        chin.lineTo(22, 31);
        chin.lineTo(12, 31);
        chin.closeSubpath();
        p.fillPath(chin, pal::graphiteEdge);
        dot(p, 17, 28, 1.3, pal::white);
        dot(p, 13.8, 28, 0.8, pal::green);
        dot(p, 20.2, 28, 0.8, pal::red);
    });
    // Factory for phones with a tapered chin, positioned by x and w. The screen is inset 2 px on
    // each side; the chin is drawn as an edge-coloured trapezoid with a smaller inner trapezoid in
    // the chin colour, then a trackball centred on x + w/2 and two buttons 4.5 px in from each
    // side.
    auto chinPhone = [](int x, int w, const QColor &edge, const QColor &fill, const QColor &chin,
                        const QColor &ball) {
        return [=](QPainter &p) {
            body(p, R(x, 1, w, 26), 3, edge, fill);
            screen(p, R(x + 2, 3, w - 4, 19), SC::Apps);
            QPainterPath c;
            c.moveTo(x + 1, 25);
            c.lineTo(x + w - 1, 25);
            c.lineTo(x + w - 2.5, 31);
            c.lineTo(x + 2.5, 31);
            c.closeSubpath();
            p.fillPath(c, edge);
            QPainterPath ci;
            ci.moveTo(x + 2, 25);
            ci.lineTo(x + w - 2, 25);
            ci.lineTo(x + w - 3.3, 30);
            ci.lineTo(x + 3.3, 30);
            ci.closeSubpath();
            p.fillPath(ci, chin);
            dot(p, x + w / 2.0, 27.5, 1.4, ball);
            dot(p, x + 4.5, 27, 0.7, edge);
            dot(p, x + w - 4.5, 27, 0.7, edge);
        };
    };
    add("ICONHTCHERO", chinPhone(8, 16, QColor(80, 90, 102), QColor(150, 160, 172), QColor(118, 128, 140),
                                 pal::white));
    // This picture is drawn on a 24 px wide canvas, so its body is placed at x 3 to 21 to stay
    // inside it.
    add("ICONHTCG2MAGIC", chinPhone(3, 18, pal::silverEdge, QColor(246, 248, 250), QColor(226, 232, 238),
                                    pal::slate),
        24);
    add("ICONMYTOUCH3G", chinPhone(8, 16, QColor(80, 20, 40), QColor(140, 36, 66), QColor(110, 28, 52),
                                   pal::white));
    add("ICONHTCTATTOO", [](QPainter &p) {
        // A small phone with a decorated cover.
        body(p, R(8, 3, 16, 27), 3.5, pal::tealDark, pal::teal);
        // Orange studs every 3 px from y 5 to 26 on both sides of the cover, with the right column
        // one pixel lower.
        for (int y = 5; y < 28; y += 3) {
            fillRect(p, R(9, y, 1, 1), pal::orange);
            fillRect(p, R(22, y + 1, 1, 1), pal::orange);
        }
        // Screen bezel, screen, then four 1×2 keys at x 12, 14, 16 and 18; the centre dot is
        // painted over the key at x 16.
        fillRounded(p, R(10, 5, 12, 23), 1.5, pal::graphite);
        screen(p, R(11, 6, 10, 15), SC::Apps);
        keyGrid(p, 12, 24, 4, 1, 1, 2, 1, 0, QColor(160, 240, 230));
        dot(p, 16, 25, 1.2, QColor(160, 240, 230));
    });
    add("ICONBLACKBERRY", [](QPainter &p) {
        // The screen takes the upper third, and a trackball with a green and a red call key sits
        // under it. The keys are a 6 × 4 grid from (8, 19), plus a space bar.
        darkBody(p, R(6, 1, 20, 30), 4);
        screen(p, R(8, 3, 16, 11), SC::Apps);
        dot(p, 16, 16, 1.2, pal::white);
        fillRect(p, R(9, 15.5, 3, 1), QColor(120, 200, 90));
        fillRect(p, R(20, 15.5, 3, 1), QColor(230, 90, 80));
        keyGrid(p, 8, 19, 6, 4, 2, 1, 1, 2, QColor(170, 180, 192));
        fillRect(p, R(12, 29, 8, 1), QColor(170, 180, 192));
    });
    add("ICONDROID", [](QPainter &p) {
        // Landscape slider with its keyboard out.
        body(p, R(2, 15, 28, 12), 2, pal::graphiteEdge, QColor(74, 84, 96));
        keyGrid(p, 4, 18, 8, 3, 2, 1, 1, 2, QColor(176, 186, 198));
        dpad(p, 27, 21, QColor(200, 206, 214));
        darkBody(p, R(1, 5, 30, 12), 2);
        screen(p, R(3, 6, 22, 10), SC::Play);
        dot(p, 27.5, 11, 1.1, pal::red);
    });
    add("ICONMOTOROLACLIQ", [](QPainter &p) {
        // Keyboard part first, then the screen part painted over its top.
        body(p, R(6, 17, 20, 14), 2.5, pal::graphiteEdge, QColor(90, 100, 112));
        keyGrid(p, 8, 24, 5, 3, 2, 1, 1, 1, QColor(190, 198, 208));
        darkBody(p, R(7, 1, 18, 22), 3);
        screen(p, R(9, 3, 14, 15), SC::Apps);
        fillRect(p, R(12, 20, 8, 1), QColor(110, 122, 136));
    });
    add("ICONMOTOROLA", [](QPainter &p) {
        // Flip phone, opened.
        silverBody(p, R(9, 1, 14, 14), 2.5);
        fillRounded(p, R(10, 2, 12, 12), 1.5, pal::graphite);
        screen(p, R(11, 3, 10, 10), SC::Play);
        fillRounded(p, R(10, 15, 12, 2), 1, pal::slate);
        silverBody(p, R(9, 17, 14, 14), 2.5);
        fillRect(p, R(11, 18, 10, 2), QColor(120, 186, 240));
        keyGrid(p, 11, 21, 3, 4, 2, 1, 2, 1, QColor(60, 150, 230));
        keyGrid(p, 19, 21, 1, 4, 2, 1, 0, 1, QColor(60, 150, 230));
    });
    add("ICONNOKIA", [](QPainter &p) {
        // Candy bar phone with a colour screen and a navigation ring.
        body(p, R(9, 1, 14, 30), 4, QColor(30, 50, 74), QColor(58, 88, 122));
        screen(p, R(11, 4, 10, 9), SC::Play);
        ring(p, 16, 16.5, 2.3, 1.0, QColor(200, 214, 230));
        keyGrid(p, 11, 21, 3, 4, 2, 1, 2, 1, QColor(200, 214, 230));
    });
    add("ICONMOBILEPHONE", [](QPainter &p) {
        // A plain mobile phone with an antenna stub and a monochrome display.
        fillRounded(p, R(19, 1, 3, 5), 1, pal::graphiteEdge);
        darkBody(p, R(9, 4, 14, 27), 3);
        // Monochrome display: a greenish panel with two dark lines of text.
        slab(p, R(11, 6, 10, 8), 1, QColor(60, 80, 40), QColor(172, 202, 120));
        fillRect(p, R(13, 9, 6, 1), QColor(70, 96, 40));
        fillRect(p, R(13, 11, 4, 1), QColor(70, 96, 40));
        fillRounded(p, R(13, 16, 6, 2), 1, QColor(150, 160, 172));
        keyGrid(p, 11, 20, 3, 4, 2, 1, 2, 1, QColor(200, 206, 214));
    });
    add("ICONPALM", [](QPainter &p) {
        body(p, R(6, 1, 20, 30), 4, pal::graphiteEdge, QColor(76, 88, 102));
        // PDA: a text screen with four round buttons and a centre rocker below it.
        screen(p, R(8, 3, 16, 18), SC::Text);
        for (double x : {9.5, 13.0, 19.0, 22.5})
            dot(p, x, 25.5, 1.4, QColor(176, 186, 198));
        fillRounded(p, R(14.5, 23.5, 3, 4), 1.5, QColor(210, 216, 224));
    });
    add("ICONPOCKETPC", [](QPainter &p) {
        // The earpiece line and a navy title bar sit over the text screen, with a ring and two
        // side keys below it.
        silverBody(p, R(6, 1, 20, 30), 3);
        fillRect(p, R(14, 2.5, 4, 1), pal::silverEdge);
        fillRounded(p, R(7, 4, 18, 18), 1, pal::graphite);
        screen(p, R(8, 5, 16, 16), SC::Text);
        fillRect(p, R(8, 5, 16, 2), pal::navy);
        ring(p, 16, 26, 2.6, 1.2, pal::slate);
        fillRounded(p, R(8, 25, 4, 2), 1, pal::slate);
        fillRounded(p, R(20, 25, 4, 2), 1, pal::slate);
    });

    // Computers.
    add("ICONDELL", [](QPainter &p) {
        // Laptop.
        darkBody(p, R(5, 5, 22, 16), 2);
        screen(p, R(6, 6, 20, 14), SC::Play);
        QPainterPath base;
        base.moveTo(4, 21);
        base.lineTo(28, 21);
        base.lineTo(31, 25);
        base.lineTo(1, 25);
        base.closeSubpath();
        p.fillPath(base, pal::silverEdge);
        QPainterPath top;
        top.moveTo(5, 22);
        top.lineTo(27, 22);
        top.lineTo(29, 24);
        top.lineTo(3, 24);
        top.closeSubpath();
        p.fillPath(top, pal::silver);
        fillRect(p, R(13, 24, 6, 1), pal::slate);
    });
    add("ICONHP", [](QPainter &p) {
        // Desktop computer: monitor and tower.
        darkBody(p, R(1, 4, 21, 16), 2);
        screen(p, R(2, 5, 19, 13), SC::Apps);
        fillRect(p, R(10, 20, 3, 3), pal::slate);
        fillRounded(p, R(6, 23, 11, 2), 1, pal::graphite);
        body(p, R(23, 3, 8, 24), 1.5, pal::silverEdge, pal::silver);
        fillRect(p, R(25, 6, 4, 1), pal::slate);
        fillRect(p, R(25, 8, 4, 1), pal::slate);
        dot(p, 27, 23, 1, pal::blue);
    });
    return icons;
}

void writeSheet(const std::vector<ProfileIcon> &icons, const std::vector<QImage> &images,
                const QString &path)
{
    // Contact sheet laid out in 8 columns of 116 × 92 cells below a 40 px title band. The row
    // count rounds up, so 10 pictures need (10 + 7) / 8 = 2 rows. The image is 8 × 116 + 16 = 944
    // px wide.
    const int cols = 8;
    const int cellW = 116, cellH = 92;
    const int rows = static_cast<int>((icons.size() + cols - 1) / cols);
    const int top = 40;
    QImage sheetImage(cols * cellW + 16, top + rows * cellH + 24, QImage::Format_ARGB32);
    // Filled with the menu's icon-column colour so transparent pixels look as they do in the menu.
    sheetImage.fill(pal::menu);
    QPainter p(&sheetImage);
    p.setRenderHint(QPainter::TextAntialiasing);
    // If DejaVu Sans isn't installed, Qt falls back to another font, so only the look of the text
    // changes.
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(16);
    title.setBold(true);
    p.setFont(title);
    p.setPen(pal::ink);
    p.drawText(QRect(8, 8, 900, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Profile pictures (shown at 2x and 1x)"));
    QFont label(QStringLiteral("DejaVu Sans"));
    label.setPixelSize(10);
    p.setFont(label);
    // Cells are filled row by row; index i reads images[i], so images must follow the same order
    // as icons.
    for (size_t i = 0; i < icons.size(); ++i) {
        const int col = static_cast<int>(i) % cols, row = static_cast<int>(i) / cols;
        const int x = 8 + col * cellW, y = top + row * cellH;
        const QImage &img = images[i];
        // Nearest-neighbour scaling keeps every pixel a sharp 2×2 block.
        const QImage big = img.scaled(img.width() * 2, img.height() * 2, Qt::IgnoreAspectRatio,
                                      Qt::FastTransformation);
        // The 2× copy is centred in a 64 px slot from x + 14, so a 24 px picture (48 px scaled) is
        // offset by 8. The 1× copy is centred in a 32 px slot from x + 86, lowered by 32 so its
        // bottom lines up with the 2× copy.
        p.drawImage(x + 14 + (64 - big.width()) / 2, y, big);
        p.drawImage(x + 86 + (32 - img.width()) / 2, y + 32, img);
        p.setPen(pal::ink);
        p.drawText(QRect(x, y + 66, cellW - 4, 16), Qt::AlignHCenter | Qt::AlignVCenter, icons[i].name);
    }
    // Painting ends before the file is written.
    p.end();
    // Failing to write the sheet stops the program with exit status 1.
    if (!sheetImage.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

} // namespace

// Builds the catalogue and paints each picture onto a transparent canvas of its width by 32 px.
// Each picture is saved through the Writer as profiles/NAME.png and also kept, in catalogue order,
// for the optional contact sheet.
void writeProfileIcons(Writer &out, const QString &sheetPath)
{
    const std::vector<ProfileIcon> icons = catalogue();
    std::vector<QImage> images;
    for (const ProfileIcon &icon : icons) {
        QImage image = newImage(icon.width, 32);
        {
            Painter p(&image);
            icon.draw(p);
        }
        out.save(image, QStringLiteral("profiles/%1.png").arg(icon.name));
        images.push_back(image);
    }
    // An empty sheet path skips the contact sheet; the individual pictures are already written.
    if (!sheetPath.isEmpty())
        writeSheet(icons, images, sheetPath);
}

} // namespace art
